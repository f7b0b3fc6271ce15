<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<!-- The British tank's own controls over the tank set: its gunner lays the gun with the arrow
     keys as well as the mouse: a held arrow turns the turret (Right clockwise) or lays the gun
     (Up lifts it) at the full rate, and the station stands when it is let go. -->
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="turretraverse"><mouseaxis>x</mouseaxis><keyabsolute value="0.00" onrelease="50.00"><key>left</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="10"><key>right</key></keyabsolute></control>
	<control function="turretelevate"><mouseaxis>y</mouseaxis><keyabsolute value="0.00" onrelease="50.00"><key>down</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="10"><key>up</key></keyabsolute></control>
</controlset>
