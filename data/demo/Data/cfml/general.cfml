<?xml version='1.0'?>
<!DOCTYPE controlset SYSTEM "cfml.dtd">
<controlset version="1.1.0" language="english" keyboard="us">
	<control function="screenshot"><key>sysreq</key></control>
	<control function="showingamemap"><key>m</key></control>
	<control function="changehudmode"><key>h</key></control>
	<control function="resethud"><combo><key>leftshift</key><key>h</key></combo></control>
	<control function="changechatheight"><key>f8</key></control>
	<control function="guicursor"><key>leftalt</key></control>
	<control function="exitvehicle"><combo><key>leftcontrol</key><key>e</key></combo></control>
	<control function="showinfo"><key>i</key></control>
	<control function="centeraxis"><key>home</key></control>
	<control function="continuetutorial"><key>pause</key></control>
	<control function="toggleinternalexternalviews"><key>f9</key></control>
	<control function="zoomin"><key>equals</key></control>
	<control function="zoomout"><key>minus</key></control>
	<control function="mapin"><key>rightbracket</key></control>
	<control function="mapout"><key>leftbracket</key></control>
</controlset>
