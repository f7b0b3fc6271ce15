<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="gas"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>w</key></keyabsolute></control>
	<control function="bothbrake"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>s</key></keyabsolute></control>
	<control function="steering"><keyabsolute value="0.00" onrelease="50.00"><key>a</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="10"><key>d</key></keyabsolute></control>
	<control function="leftbrake"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>a</key></keyabsolute></control>
	<control function="rightbrake"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>d</key></keyabsolute></control>
	<control function="turretraverse"><mouseaxis>x</mouseaxis></control>
	<control function="turretelevate"><mouseaxis>y</mouseaxis></control>
	<control function="primarytrigger"><mousebutton>1</mousebutton><key>space</key></control>
	<control function="engstart"><key>e</key></control>
	<control function="shiftup"><key>r</key></control>
	<control function="shiftdown"><key>f</key></control>
	<control function="reverse"><key>q</key></control>
	<control function="positionone"><key>one</key></control>
	<control function="positiontwo"><key>two</key></control>
	<control function="gunsightview"><key>g</key></control>
	<control function="hatchcontrol"><key>o</key></control>
	<control function="ridetransport"><key>t</key></control>
	<control function="rangefind"><key>n</key></control>
	<control function="mobilespawn"><key>b</key></control>
</controlset>
