<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="elevator"><joyaxis stick="1">y</joyaxis></control>
	<control function="aileron"><joyaxis stick="1">x</joyaxis></control>
	<control function="rudder"><joyaxis stick="1">rz</joyaxis></control>
	<control function="throttle"><joyaxis stick="1" invert="1">slider1</joyaxis></control>
	<control function="primarytrigger"><joybutton stick="1">1</joybutton></control>
	<control function="secondarytrigger"><joybutton stick="1">2</joybutton></control>
	<control function="gearhandle"><key>g</key></control>
</controlset>
