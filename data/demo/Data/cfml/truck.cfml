<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="gas"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>w</key></keyabsolute><keyabsolute value="100.00" onrelease="0.00" index="1"><key>up</key></keyabsolute></control>
	<control function="bothbrake"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>s</key></keyabsolute></control>
	<control function="steering"><keyabsolute value="0.00" onrelease="50.00"><key>a</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="10"><key>d</key></keyabsolute></control>
	<control function="engstart"><key>e</key></control>
	<control function="shiftup"><key>r</key></control>
	<control function="shiftdown"><key>f</key></control>
	<control function="reverse"><key>q</key></control>
	<control function="ridetransport"><key>t</key></control>
</controlset>
