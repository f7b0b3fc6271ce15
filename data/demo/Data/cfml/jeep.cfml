<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="reverse"><key>backspace</key></control>
	<control function="gas"><keyabsolute value="60.00" onrelease="0.00" index="2"><key>leftshift</key><key>w</key></keyabsolute></control>
</controlset>
