<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="atgunleftright"><keyabsolute value="0.00" onrelease="50.00"><key>a</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="10"><key>d</key></keyabsolute></control>
	<control function="atgunforwardbackwards"><keyabsolute value="0.00" onrelease="50.00"><key>s</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="10"><key>w</key></keyabsolute></control>
	<control function="turretraverse"><mouseaxis>x</mouseaxis></control>
	<control function="turretelevate"><mouseaxis>y</mouseaxis></control>
	<control function="primarytrigger"><mousebutton>1</mousebutton><key>space</key></control>
	<control function="toggletowbar"><key>t</key></control>
	<control function="ridetransport"><key>y</key></control>
	<control function="winch"><keyabsolute value="0.00" onrelease="50.00" index="2"><key>u</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="3"><key>j</key></keyabsolute></control>
</controlset>
