<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="gas"><keydelta value="-25.00" per="keypress"><key>s</key></keydelta><keydelta value="25.00" per="keypress" index="10"><key>w</key></keydelta></control>
	<control function="leftbrake"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>a</key></keyabsolute></control>
	<control function="rightbrake"><keyabsolute value="100.00" onrelease="0.00" index="10"><key>d</key></keyabsolute></control>
	<control function="shiftup"><key>r</key></control>
	<control function="shiftdown"><key>f</key></control>
	<control function="reverse"><key>q</key></control>
	<control function="primarytrigger"><mousebutton>1</mousebutton><key>space</key></control>
	<control function="winch"><keyabsolute value="0.00" onrelease="50.00" index="2"><key>u</key></keyabsolute><keyabsolute value="100.00" onrelease="50.00" index="3"><key>j</key></keyabsolute></control>
	<control function="ridetransport"><key>t</key></control>
	<control function="torpedodepthinc"><key>pageup</key></control>
	<control function="torpedodepthdec"><key>pagedown</key></control>
</controlset>
