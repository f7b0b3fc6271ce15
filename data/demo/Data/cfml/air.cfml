<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="elevator"><mouseaxis invert="1">y</mouseaxis><keyabsolute value="0.00" onrelease="50.00" index="2"><key>down</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="3"><key>up</key></keyabsolute></control>
	<control function="aileron"><mouseaxis>x</mouseaxis><keyabsolute value="0.00" onrelease="50.00" index="2"><key>left</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="3"><key>right</key></keyabsolute></control>
	<control function="rudder"><keyabsolute value="0.00" onrelease="50.00" index="2"><key>a</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="3"><key>d</key></keyabsolute></control>
	<control function="throttle"><keydelta value="-50.00" per="sec" index="2"><key>s</key></keydelta><keydelta value="50.00" per="sec" index="3"><key>w</key></keydelta></control>
	<control function="flapcontrol"><keydelta value="-25.00" per="keypress"><key>v</key></keydelta><keydelta value="25.00" per="keypress" index="10"><key>f</key></keydelta></control>
	<control function="gearhandle"><key>g</key></control>
	<control function="engstart"><key>e</key></control>
	<control function="primarytrigger"><mousebutton>1</mousebutton><key>space</key></control>
	<control function="secondarytrigger"><mousebutton>2</mousebutton></control>
	<control function="cycleammo"><key>c</key></control>
</controlset>
