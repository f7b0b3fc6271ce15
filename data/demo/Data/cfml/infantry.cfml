<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="fpforward"><key>w</key><key>up</key></control>
	<control function="fpbackward"><key>s</key><key>down</key></control>
	<control function="fpstrafeleft"><key>a</key><key>left</key></control>
	<control function="fpstraferight"><key>d</key><key>right</key></control>
	<control function="fpcrouch"><key>c</key></control>
	<control function="fpprone"><key>z</key></control>
	<control function="fpfast"><key>leftshift</key></control>
	<control function="fpreload"><key>r</key></control>
	<control function="fpfire"><mousebutton>1</mousebutton><key>space</key></control>
	<control function="fpgunsight"><mousebutton>2</mousebutton></control>
	<control function="fptorsohorizontalaxis"><mouseaxis>x</mouseaxis></control>
	<control function="fptorsoverticalaxis"><mouseaxis>y</mouseaxis></control>
	<control function="fpnextweapon"><mousebutton>wheelup</mousebutton></control>
	<control function="fpprevweapon"><mousebutton>wheeldown</mousebutton></control>
	<control function="fpweapon0"><key>one</key></control>
	<control function="fpweapon1"><key>two</key></control>
	<control function="fpweapon2"><key>three</key></control>
	<control function="gunsightrangeinc"><key>pageup</key></control>
	<control function="gunsightrangedec"><key>pagedown</key></control>
	<control function="fprideunridevehicle"><key>e</key></control>
	<control function="toggleinternalexternalviews"><key>f9</key></control>
</controlset>
