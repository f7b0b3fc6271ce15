<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<!-- The British tank's own controls over the tank set: its gunner lays the gun with the arrow
     keys as well as the mouse. -->
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="turretraverse"><mouseaxis>x</mouseaxis><keydelta value="-1.00" index="2"><key>left</key></keydelta><keydelta value="1.00" index="3"><key>right</key></keydelta></control>
	<control function="turretelevate"><mouseaxis invert="1">y</mouseaxis><keydelta value="1.00" index="2"><key>up</key></keydelta><keydelta value="-1.00" index="3"><key>down</key></keydelta></control>
</controlset>
