<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="togglemouselook"><mousebutton>3</mousebutton></control>
	<control function="mouselookx"><mouseaxis>x</mouseaxis></control>
	<control function="mouselooky"><mouseaxis invert="1">y</mouseaxis></control>
	<control function="lookviewone"><key>numpadeight</key></control>
	<control function="lookviewtwo"><key>numpadtwo</key></control>
	<control function="lookvieweight"><key>numpadfour</key></control>
	<control function="lookviewseven"><key>numpadsix</key></control>
	<control function="changefovup"><mousebutton>wheelup</mousebutton></control>
	<control function="changefovdown"><mousebutton>wheeldown</mousebutton></control>
</controlset>
