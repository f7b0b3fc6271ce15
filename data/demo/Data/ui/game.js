// The interface's script: what the game calls on its game object and what the screens' buttons
// do. Runs once at start-up with the game object as its global scope.

// Game events raised by the program (code, then the event's own arguments).
game.ongameevent = function (code) {
    if (code == 18 || code == 19) {
        // Strategic news: what happened, then the town (and who, for a second name).
        game.consoleprint("[news] " + Array.prototype.slice.call(arguments, 1).join(" ") + "\n");
    } else if (code == 2) {
        // The player's context target: its name while one is active; when it goes, the title
        // names the place again.
        hudShowTitle(arguments.length > 1 ? String(arguments[1]) : "");
    } else if (code == 3) {
        // The popup message of an object the soldier touches: its text while shown, nothing once
        // he has walked away.
        var text = arguments.length > 1 ? String(arguments[1]) : "";
        var popup = game.findview("hudpopup");
        if (popup) popup.text = text;
        game.consoleprint(text ? "[popup] " + text + "\n" : "[popup] withdrawn\n");
    }
};

game.onlanguagechange = function () {};
game.onmusicchange = function () {};
game.ongraduated = function () {};

// Where the player is, for the HUD's title: the town he entered the world at, the training ground
// where he entered it with no town chosen, the fields of the start point on the camera-only
// "Play"; online, the town his mission starts from.
var hudPlace = "";
function hudPlaceName() {
    if (hudPlace) return hudPlace;
    return game.getlocstring(game.online ? "ui.hud.online" : "ui.hud.offline");
}
function hudSetPlace(name) {
    hudPlace = name ? String(name) : "";
    hudShowTitle("");
}
// The HUD's title: the text given (a context target's name), else the place.
function hudShowTitle(text) {
    var title = game.findview("hudtitle");
    if (!title) return;
    title.text = text ? text : hudPlaceName();
    game.consoleprint("[hud] title: " + title.text + "\n");
}
// The place of a spawn at a town, or with none at the training ground.
function spawnPlaceName(town) {
    return town ? town.name : game.getlocstring("ui.hud.offline");
}

// The offline screen's buttons.
function startOffline() {
    game.playsound("ui/sounds/click.wav", true, 1);
    hudSetPlace(game.getlocstring("ui.hud.startpoint"));
    var menu = game.findview("offline");
    if (menu) menu.close();
    game.loadscreen("hud");
}

// The HUD keys: the HUD mode, the game-info panel and the readout follow their settings.
game.oncyclehud = function () {
    var mode = game.getpref("app.hudvisible", 1, 1);  // an integer, 1 when unset
    var hud = game.findview("hud");
    if (hud) hud.visible = mode != 0;
    game.consoleprint("[hud] mode " + mode + "\n");
};
game.oncyclegameinfo = function () {
    var shown = game.getpref("app.bshowinfo", 0) ? true : false;
    var info = game.findview("gameinfo");
    if (info) info.visible = shown;
    game.consoleprint("[hud] game info " + (shown ? "on" : "off") + "\n");
};
game.oncyclereadout = function () {
    var shown = game.getpref("app.showreadout", 0, true) ? true : false;
    var readout = game.findview("readout");
    if (readout) readout.visible = shown;
    game.consoleprint("[hud] readout " + (shown ? "on" : "off") + "\n");
};

// The offline screen's spawn choice: a town of the world's control points and one button per
// spawnable vehicle type; a vehicle button spawns that type at the town's spawn building (or,
// where the town has none, where the game places an offline spawn by default). The buttons are
// 24 high, 26 apart downwards from y = 330 of the panel (at 20, 200 of the screen), in the order
// of game.spawnablevehicles: twelve fit above the lesson button.
var spawnTown = 0;
// Online (the persona screen's choice) the game host grants the sortie.
var spawnThroughHost = false;
// The town button steps through the towns and, after the last, to none: a spawn without a town
// enters the world where the game places it by default.
function spawnTownObject() {
    var towns = game.cps;
    var n = spawnTown % (towns.length + 1);
    return n < towns.length ? towns[n] : null;
}
function spawnShowTown(panel) {
    var button = panel.findview("spawntown");
    var town = spawnTownObject();
    if (button) button.label = town ? town.name : "-";
}
function spawnChoiceLoad(screen, throughHost) {
    spawnThroughHost = throughHost ? true : false;
    // A screen made anew (back from a sortie) has no spawn under way.
    spawnUnderWay = null;
    var panel = screen.findview("spawnchoice");
    if (!panel) return;
    // The town menu opens when asked for (spawnTownMenu), never with the screen: a menu made
    // here would stand open over the vehicle buttons and take the first click.
    var townButton = panel.findview("spawntown");
    if (townButton) townButton.addevent("onrightclick", "spawnTownMenu()");
    spawnShowTown(panel);
    trainingShowLesson(panel);
    // Online the game host says what the persona's side may spawn at the town: the buttons come
    // with its answer (onweaponlist). Offline every type of the game is offered.
    if (spawnThroughHost) spawnListRequest();
    else spawnShowTypes(panel, game.spawnablevehicles, "");
}
// The vehicle types the buttons stand for, in button order.
var spawnTypes = [];
// The buttons of the list before go, and a button is made per type (the list may have holes:
// types the game does not know), up to twelve.
function spawnShowTypes(panel, list, from) {
    spawnTypes = [];
    for (var k = 0; k < list.length; k++)
        if (list[k]) spawnTypes.push(list[k]);
    var labels = [];
    for (var i = 0; i < 12; i++) {
        panel.delview("spawnvehicle" + i);
        if (i >= spawnTypes.length) continue;
        var button = panel.addview('<button id="spawnvehicle' + i + '" x="10" y="' + (330 - 26 * i) +
                                   '" width="200" height="24" onclick="spawnVehicle(' + i + ')" ondblclick="spawnDoubleClick(' +
                                   i + ')"/>');
        if (!button) continue;
        button.label = spawnTypes[i].description;
        labels.push(button.label);
    }
    var ids = [];
    for (var t = 0; t < spawnTypes.length; t++) ids.push(spawnTypes[t].id);
    game.consoleprint("[spawn] " + spawnTypes.length + " vehicle types" + from + ": " + ids.join(", ") + "\n");
    game.consoleprint("[spawn] buttons: " + labels.join(" | ") + "\n");
    // A list that comes while a spawn is under way brings greyed buttons.
    spawnShowUnderWay(panel);
}
// Online: the game host is asked for the spawn list of the chosen town's mission origin (the
// town itself when no mission starts there); the answer comes to onweaponlist.
function spawnListRequest() {
    var town = spawnTownObject();
    var mission = spawnMissionFrom(town);
    var object = mission && mission.origin ? mission.origin : town;
    if (!object) {
        game.consoleprint("[spawn] no town to ask the game host's spawn list of\n");
        return;
    }
    var asked = game.player.client.requestweaponlist(object);
    game.consoleprint("[spawn] spawn list of " + (town ? town.name : object.name) +
                      (asked ? " asked of the game host\n" : " not asked: no such object\n"));
}
// The client's hook: the game host's spawn list arrived.
function onweaponlist() {
    var panel = game.findview("spawnchoice");
    if (!panel || !spawnThroughHost) return;
    var client = game.player.client;
    spawnShowTypes(panel, client.spawnablevehicles, " from the game host (" + client.lastspawnliststatus + ")");
}
// The town menu (the "..." button beside the town button, or a right click on it) lists every
// town and, last, "-", the default spawn point the town button also steps to; an item picks its
// place. Its items lie over the vehicle buttons: a layer above theirs. It closes by itself, so it
// is made anew each time it opens.
function spawnTownMenu() {
    var panel = game.findview("spawnchoice");
    if (!panel || game.findview("spawntownmenu")) return;
    var towns = game.cps;
    var items = "";
    for (var t = 0; t <= towns.length; t++)
        items += '<ctxmenu id="spawntown' + t + '" width="160" height="20" layer="1" style="background-color: #d8d8d8;" onclick="spawnPickTown(' + t + ')"/>';
    var menu = panel.addmenu('<ctxmenu id="spawntownmenu" x="10" y="340" width="160" height="20" layer="1">' + items +
                             '</ctxmenu>');
    for (var n = 0; menu && n <= towns.length; n++) {
        var item = panel.findview("spawntown" + n);
        if (item) item.text = n < towns.length ? towns[n].name : "-";
    }
    if (menu) menu.visible = true;
    game.consoleprint("[spawn] town menu of " + towns.length + " towns and the default spawn point\n");
}
// The town of that place in the town button's round (the towns, then none) is chosen.
function spawnChooseTown(index) {
    spawnTown = index % (game.cps.length + 1);
    var panel = game.findview("spawnchoice");
    if (panel) spawnShowTown(panel);
    var town = spawnTownObject();
    game.consoleprint(town ? "[spawn] town " + town.name + " chosen\n" : "[spawn] no town chosen: the default spawn point\n");
    if (spawnThroughHost) spawnListRequest();
}
function spawnPickTown(index) { spawnChooseTown(index); }
function spawnNextTown() { spawnChooseTown(spawnTown + 1); }
// A spawn through the game host under way: from the vehicle button's click until the world opens
// (and the screen goes), the host refuses it, or it has not answered in spawnPatience ms. Until
// then another click (the second of a double click) asks the host for nothing more: the panel's
// vehicle and town buttons are greyed and its title says that the spawn is under way.
var spawnUnderWay = null;  // {type, since} while one is
var spawnPatience = 60000;
function spawnShowUnderWay(panel) {
    if (!panel) return;
    var busy = spawnUnderWay != null;
    var buttons = ["spawntown", "spawntowns"];
    for (var i = 0; i < 12; i++) buttons.push("spawnvehicle" + i);
    for (var b = 0; b < buttons.length; b++) {
        var button = panel.findview(buttons[b]);
        if (button) button.enabled = busy ? 0 : 1;
    }
    var title = panel.findview("spawntitle");
    if (title) title.text = game.getlocstring(busy ? "ui.spawn.underway" : "ui.spawn.choose");
}
function spawnBegin(type) {
    spawnUnderWay = { type: type, since: Date.now() };
    spawnShowUnderWay(game.findview("spawnchoice"));
    game.consoleprint("[spawn] " + type.id + " under way\n");
}
function spawnEnd(why) {
    if (!spawnUnderWay) return;
    game.consoleprint("[spawn] " + spawnUnderWay.type.id + " no longer under way: " + why + "\n");
    spawnUnderWay = null;
    spawnShowUnderWay(game.findview("spawnchoice"));
}
// The panel's watch (every frame while it stands): a spawn the host leaves unanswered frees the
// buttons again.
function spawnWatch() {
    if (spawnUnderWay && Date.now() - spawnUnderWay.since > spawnPatience) {
        spawnEnd("no answer from the game host");
        var note = game.findview("personanote");
        if (note) note.text = game.getlocstring("ui.spawn.noanswer");
    }
}
// The client's hook: the game host refused the reservation or took the player out before the
// spawn came.
function onspawnerror(code) {
    game.consoleprint("[spawn] the game host refused the spawn" + (code !== undefined ? " (" + code + ")" : "") + "\n");
    var note = game.findview("personanote");
    if (note) note.text = game.getlocstring("ui.spawn.refused");
    spawnEnd("refused");
}
// True, and logged, when a click on the button of `type` must not ask for a spawn.
function spawnBusy(type) {
    if (!spawnUnderWay) return false;
    game.consoleprint("[spawn] " + type.id + " not asked: " + spawnUnderWay.type.id + " is under way\n");
    return true;
}
// The second click of a double click on a vehicle button: a button it finds enabled took it as a
// click of its own; a greyed one takes none, and this says so.
function spawnDoubleClick(index) {
    var type = spawnTypes[index];
    if (type && !game.ingame) spawnBusy(type);
}
function spawnVehicle(index) {
    var type = spawnTypes[index];
    if (!type || game.ingame || spawnBusy(type)) return;
    var town = spawnTownObject();
    game.playsound("ui/sounds/click.wav", true, 1);
    game.consoleprint("[spawn] " + type.id + (town ? " at " + town.name : "") + "\n");
    if (spawnThroughHost) {
        spawnFromMission(type, town);
        return;
    }
    hudSetPlace(spawnPlaceName(town));
    if (town) game.spawn(type, town);
    else game.spawn(type);
}

// Online the player joins the game host's mission that starts from the chosen town (the first
// mission when no town is chosen), reserves a weapon of the type at its origin and spawns into it;
// the host names the spawn point and places the player in its world.
function spawnMissionFrom(town) {
    var missions = game.player.client.missions;
    for (var i = 0; i < missions.length; i++) {
        var origin = missions[i].origin;
        if (!town || (origin && origin.parent && origin.parent.name == town.name)) return missions[i];
    }
    return null;
}
function spawnFromMission(type, town) {
    spawnBegin(type);
    if (!spawnThroughMission(type, town)) spawnEnd("not asked");
}
// True when the spawn went to the game host.
function spawnThroughMission(type, town) {
    var client = game.player.client;
    // A persona serves its own country's vehicles only.
    var own = client.country;
    if (own && own.id > 0 && type.country && type.country.id != own.id) {
        game.consoleprint("[spawn] " + type.id + " is not a vehicle of the " + own.adjective + " persona\n");
        var note = game.findview("personanote");
        if (note) note.text = game.getlocstring("ui.spawn.othercountry");
        return false;
    }
    var mission = spawnMissionFrom(town);
    if (!mission) {
        game.consoleprint("[spawn] no mission starts from " + (town ? town.name : "anywhere") + "\n");
        return false;
    }
    var current = client.currentmission;
    if (!(current && current.id == mission.id) && !client.acceptmission(mission.id)) {
        game.consoleprint("[spawn] mission " + mission.id + " was not joined\n");
        return false;
    }
    if (!client.reserveweapon(type)) {
        game.consoleprint("[spawn] no " + type.id + " was reserved for mission " + mission.id + "\n");
        return false;
    }
    game.consoleprint("[spawn] reserved " + type.id + " for mission " + mission.id + ", spawning\n");
    var origin = mission.origin;
    hudSetPlace(town ? town.name : origin && origin.parent ? origin.parent.name : "");
    client.spawn();
    return true;
}

// The offline screen's training: "Training" runs the chosen lesson's tutorial and spawns the
// lesson's vehicle type at the chosen town (where the demo lacks the type, the world opens without
// one). The spawn choice's lesson button shows the lesson's vehicle and steps to the next lesson.
var trainingLessons = [
    { name: "basic.infantry", type: "UK_Rifleman" },
    { name: "basic.tank", type: "Warden_Mk1" },
    { name: "basic.gun", type: "UK_Field_Gun" },
    { name: "basic.tow", type: "UK_Field_Gun" },
    { name: "basic.fighter", type: "Kestrel_I" }
];
var trainingLesson = 0;
function trainingType(lesson) {
    var types = game.spawnablevehicles;
    for (var i = 0; i < types.length; i++)
        if (types[i].id == lesson.type) return types[i];
    return null;
}
function trainingShowLesson(panel) {
    var button = panel.findview("lesson");
    var lesson = trainingLessons[trainingLesson];
    var type = trainingType(lesson);
    if (button) button.label = type ? type.description : lesson.name;
}
function trainingNextLesson() {
    trainingLesson = (trainingLesson + 1) % trainingLessons.length;
    var panel = game.findview("spawnchoice");
    if (panel) trainingShowLesson(panel);
    game.consoleprint("[training] next lesson: " + trainingLessons[trainingLesson].name + "\n");
}
function startTraining() {
    if (!game.starttutorial) {
        game.consoleprint("[training] tutorials are not offered\n");
        return;
    }
    var lesson = trainingLessons[trainingLesson];
    var type = trainingType(lesson);
    game.consoleprint("[training] " + lesson.name + "\n");
    game.starttutorial(lesson.name);
    if (!type || game.ingame) {
        startOffline();
        return;
    }
    var town = spawnTownObject();
    game.playsound("ui/sounds/click.wav", true, 1);
    hudSetPlace(spawnPlaceName(town));
    if (town) game.spawn(type, town);
    else game.spawn(type);
}

// The settings dialog stands alone: the menu behind it is hidden while it is open. The key-map
// store is loaded for the dialog's editor and freed (its calibration written) when it closes.
function showSettings() {
    if (game.findview("settingsdialog")) return;
    var menu = game.findview("backdrop");
    if (menu) menu.visible = false;
    game.initkeymaps();
    game.loadscreen("settings");
}

function closeSettings() {
    var menu = game.findview("backdrop");
    if (menu) menu.visible = true;
    game.killkeymaps();
    game.cursor.update();
    game.consoleprint("[settings] closed\n");
}

// The settings page: each box shows its setting; clicking one writes it back through the
// settings object (kept in the settings store, so it is still set after a restart).
var settingsPageBoxes = ["tooltips", "showreadout"];
function settingsPageLoad(page) {
    for (var i = 0; i < settingsPageBoxes.length; i++) {
        var box = page.findview(settingsPageBoxes[i]);
        // A setting never stored reads as its default, which is on for both (the settings
        // object has no value for it then).
        if (box) box.checked = game.getpref("app." + settingsPageBoxes[i], 0, true) ? 1 : 0;
    }
    game.consoleprint("[settings] boxes: " + settingsPageBoxes.map(function (name) {
        var box = page.findview(name);
        return name + " " + (box ? box.checked : "?");
    }).join(", ") + "\n");
    // The controls tab's "invert mouse" box: off until ticked.
    var invert = page.findview("invertmouse");
    if (invert) invert.checked = game.getpref("app.invertmouse", 0, false) ? 1 : 0;
    // The controls tab lists the first control set.
    controlSet = 0;
    controlsListLoad(page);
    // The vehicles tab: the tanks of the key maps, and the first display's modes.
    var vehicles = page.findview("vehiclelist");
    if (vehicles) {
        var tanks = game.getkeymapvehicles(3);
        for (var v = 0; v < tanks.length; v++) vehicles.addrow(tanks[v]);
    }
    var modes = page.findview("displaymodes");
    var cards = game.settings.videocards;
    if (modes && cards.length) {
        for (var m = 0; m < cards[0].modes.length; m++) modes.addrow(cards[0].name + " " + cards[0].modes[m]);
    }
}

// The control sets of the controls tab, in the README's order: each one's key-map category and
// the text naming it.
var controlSets = [[0, "general"], [1, "views"], [3, "tank"], [4, "truck"], [5, "atgun"], [2, "air"],
                   [6, "infantry"], [7, "sea"]];
var controlSet = 0;
function controlsNextSet(page) {
    controlSet = (controlSet + 1) % controlSets.length;
    controlsListLoad(page);
}

// The list of the shown set: a heading row where a section begins, then one row a function, its
// name and its cells (a key function: its first and second key; an axis function: the axis, the
// key that moves it down and the one that moves it up). Each function's keys are logged.
function controlsListLoad(page) {
    var set = controlSets[controlSet];
    var button = page.findview("controlset");
    var name = game.getlocstring("ui.settings.set." + set[1]);
    if (button) button.label = game.getlocstring("ui.settings.set") + " " + name;
    var list = page.findview("controllist");
    if (!list) return;
    list.clearrows();
    var functions = game.getkeymaps(set[0]);
    var header = "", shown = 0;
    for (var n = 0; n < functions.length; n++) {
        var f = functions[n];
        if (!f.functionname) continue;
        if (f.header != header) {
            header = f.header;
            list.addrow('<view width="344" height="20"><caption x="4" y="0" width="336" height="20" value="' +
                        game.htmlencode(header) + '" style="color: #8fc0ff;"/></view>', null, false);
        }
        var cells = f.isaxis ? [[0, 146, 64], [1, 212, 64], [2, 278, 64]] : [[0, 146, 97], [1, 245, 97]];
        var row = '<view width="344" height="20"><caption x="8" y="0" width="136" height="20" value="' +
                  game.htmlencode(f.functionname) + '" style="color: #ffffff;"/>';
        for (var c = 0; c < cells.length; c++) {
            row += '<keymap x="' + cells[c][1] + '" y="0" width="' + cells[c][2] + '" height="20" category="' +
                   set[0] + '" funcidx="' + n + '" keyidx="' + cells[c][0] + '"/>';
        }
        list.addrow(row + '</view>', null, false);
        shown++;
        game.consoleprint("[controls] " + f.scriptname + " = " + game.getkeymapkey(f.scriptname) + "\n");
    }
    game.consoleprint("[controls] set " + name + ": " + shown + " functions\n");
}

// A display mode clicked in the list: the game opens in it from its next start, as with the
// launcher's resolution menu.
function settingsModeChosen(index) {
    var cards = game.settings.videocards;
    if (!cards.length || index < 0 || index >= cards[0].modes.length) return;
    game.settings.resolution = cards[0].modes[index];
    game.consoleprint("[settings] display mode " + cards[0].modes[index] + ", stored " +
                      game.settings.resolution + "\n");
}

// A box clicked: its setting follows it (and stays in the settings store).
function settingsBoxClicked(name, box) {
    game.settings[name] = box.checked != 0;
    game.consoleprint("[settings] " + name + (box.checked != 0 ? " on" : " off") + "\n");
}

// The "invert mouse" box: a setting of the settings store of its own, which the input mapping
// reads at every movement of the mouse (so it acts at once).
function settingsInvertMouseClicked(box) {
    game.setpref("app.invertmouse", 0, box.checked != 0);
    game.consoleprint("[settings] invertmouse " + (box.checked != 0 ? "on" : "off") + "\n");
}

// The key-map editor: a cell starts and ends capturing a binding; a change is saved at once.
game.onkeymapenter = function (cell) {
    game.consoleprint("[keymap] capturing " + cell.scriptname + "\n");
};
game.onkeymapchange = function () {
    game.savekeymaps();
    game.consoleprint("[keymap] saved\n");
};

// A persona as its row and its note name it: country, branch, rank progress and availability.
function personaText(p) {
    var country = p.country && p.country.adjective ? p.country.adjective : "";
    return country + " " + (p.branch ? p.branch : "") + ", " + p.rankpercent + "% - " + p.availability;
}

// The persona page: one row per persona the game host sent (all texts arrive as values).
function personaPageLoad(page) {
    var list = page.findview("personalist");
    var note = page.findview("personanote");
    if (!list) return;
    var personas = game.player.client.personas;
    list.clearrows();
    for (var i = 0; i < personas.length; i++) {
        list.addrow(personaText(personas[i]));
    }
    if (note && personas.length) note.text = "";
    // The persona in force (chosen before a sortie, or the one the host's status names) stays
    // chosen on the page made anew: its row highlighted and the status line naming it.
    var held = game.player.client.persona;
    for (var k = 0; held && k < personas.length; k++) {
        if (personas[k].id != held.id) continue;
        var playing = game.getlocstring("ui.persona.chosen") + " " + personaText(personas[k]);
        list.value = k;
        if (note) note.text = playing;
        game.consoleprint("[persona] " + k + " in force: " + playing + "\n");
        break;
    }
    squadLineLoad(page);
    channelLineLoad(page);
}

// The persona page's squad line: the squad's name and short name, once the host has sent them
// (shown again whenever they change).
function squadLineLoad(page) {
    var line = page.findview("squadname");
    var squad = game.player.client.squad;
    if (!line || !squad) return;
    var text = squad.name + (squad.shortname ? " [" + squad.shortname + "]" : "");
    // A caption's words are its text (its value is a number).
    if (line.text == text) return;
    line.text = text;
    game.consoleprint("[persona] squad " + line.text + "\n");
}

// The persona page's channel line: the names of the chat channel slots the player hears, in slot
// order (shown again whenever the chat host tunes them anew).
function channelLineLoad(page) {
    var line = page.findview("channelnames");
    var channels = game.player.client.chatchannels;
    if (!line || !channels) return;
    var names = [];
    for (var i = 0; i < channels.length; i++) {
        var c = channels[i];
        if (c && c.name && c.recv) names.push(c.name);
    }
    if (!names.length) return;
    var text = names.join(", ");
    if (line.text == text) return;
    line.text = text;
    game.consoleprint("[persona] channels " + line.text + "\n");
}

// A persona row chosen: the game host is told which persona plays.
function personaChoose(index) {
    var personas = game.player.client.personas;
    var p = personas[index];
    if (!p) return;
    game.consoleprint("[persona] " + index + " chosen: " + (p.country.adjective ? p.country.adjective : "?") +
                      " " + (p.branch ? p.branch : "") + "\n");
    game.player.client.selectpersona(p);
    // The new persona's side may spawn other vehicles.
    if (spawnThroughHost) spawnListRequest();
    var note = game.findview("personanote");
    if (note) note.text = game.getlocstring("ui.persona.chosen") + " " + personaText(p);
}

// The client's hooks: a persona list from the game host refreshes the persona page.
function onpersonas() {
    var page = game.findview("persona");
    if (page) personaPageLoad(page);
}
function onmissionlistchange() {}

// The game host's mission results after leaving the world online: logged, and shown on the
// results screen whether the record comes before the screen loads or after.
function resultsText(r) {
    return game.getlocstring("ui.results.mission") + " " + r.missionid + ": " +
           game.getlocstring(r.missionsuccess ? "ui.results.success" : "ui.results.failure") + "\n" +
           game.getlocstring("ui.results.kills") + " " + r.numkills + "\n" +
           game.getlocstring("ui.results.points") + " " + r.pointsscored;
}
function resultsShow(page) {
    var body = page ? page.findview("resultstext") : null;
    if (!body) return;
    var r = game.player.client.missionresults;
    body.text = r ? resultsText(r) : game.getlocstring("ui.results.waiting");
    if (r) game.consoleprint("[results] shown: " + body.text.split("\n").join(", ") + "\n");
}
function onmissionresults() {
    var r = game.player.client.missionresults;
    if (!r) return;
    game.consoleprint("[results] " + resultsText(r).split("\n").join(", ") + "\n");
    resultsShow(game.findview("missionresults"));
}

// The game host is gone and the client could not reconnect. In the world the player leaves it
// (the despawn shows the lost-host screen); on a menu screen that screen comes at once. It says
// what happened and leads back to the launcher for a new login, or out of the game.
game.cthlerror = function () {
    game.consoleprint("[host] the game host is lost\n");
    if (game.ingame) {
        game.setdespawnui("hostlost");
        game.despawn();
        return;
    }
    hostLostShow();
};
function hostLostShow() {
    var screens = ["persona", "missionresults", "settingsdialog", "hud", "exitvehicle"];
    for (var i = 0; i < screens.length; i++) {
        var view = game.findview(screens[i]);
        if (view) view.close();
    }
    if (!game.findview("hostlost")) {
        game.loadscreen("hostlost");
        // The chat window, which says what happened, stands over the screen loaded after it.
        game.reloadchat();
    }
    game.cursor.update();
}

// The results screen's button: back to the persona screen, to spawn again.
function resultsContinue() {
    var page = game.findview("missionresults");
    if (page) page.close();
    if (!game.findview("persona")) {
        game.loadscreen("persona");
        // The chat window stands over the screen, as before the sortie.
        game.reloadchat();
    }
    game.consoleprint("[results] back to the persona screen\n");
}

// The HUD's menu button: in play it asks first, as the exit key does (the question's "Leave"
// leaves the vehicle, "Stay" keeps the sortie); on the camera-only "Play" the overlay simply goes.
function hudMenu() {
    if (!game.ingame) {
        backToMenu();
        return;
    }
    if (!game.findview("exitvehicle")) game.loadscreen("exitvehicle");
}

// Out of the world: in play the player leaves the vehicle (the despawn screen follows); on the
// camera-only "Play" the overlay goes and the offline screen comes back.
function backToMenu() {
    if (game.ingame) {
        game.consoleprint("[hud] leaving the vehicle\n");
        game.despawn();
        return;
    }
    var hud = game.findview("hud");
    if (hud) hud.close();
    if (!game.findview("offline")) {
        game.loadscreen("offline");
        // The chat window stands over the screen again: the screen, loaded after it, covered it.
        game.reloadchat();
    }
    game.consoleprint("[hud] back to the offline screen\n");
}

// The exit key's question: "Leave" goes as the HUD's menu button goes, "Stay" closes it.
function exitVehicleStay() {
    var dialog = game.findview("exitvehicle");
    if (dialog) dialog.close();
}
function exitVehicleKeep() {
    exitVehicleStay();
    game.consoleprint("[exitvehicle] stay\n");
}
function exitVehicleLeave() {
    exitVehicleStay();
    backToMenu();
}


// The chat window. The say control puts the keys on the entry line; leaving chat (Escape, or
// a line sent) takes them off again. Escape also invokes the say control just after leaving:
// that invocation is not taken as a new start of chat. A sent line leaves no such invocation
// behind, so a Return right after it opens the line again.
var chatLeftAt = 0;
function chatSay() {
    if (new Date().getTime() - chatLeftAt < 250) return;
    var input = game.findview("chatmsg");
    if (input) input.focused = true;
}

// Return on the entry line: the line goes to the client's chat sender (dot commands included).
function chatEnter() {
    var input = game.findview("chatmsg");
    if (!input) return;
    var text = input.text;
    input.text = "";
    game.player.client.sendchatmessage(text);
    chatLeftAt = 0;
}

game.onchatdeactivate = function () {
    chatLeftAt = new Date().getTime();
    var input = game.findview("chatmsg");
    if (input) input.focused = false;
};

// A whisper arrived (the sender's name and the client's time in seconds); the reply shortcut
// ".r " already names the sender.
game.onprivatemessage = function (sender, seconds) {};

// The chat-height key: the chat window (the scope this runs in) grows to twice its height and
// back, its list following.
var chatTall = false;
function toggleChatHeight() {
    var window = game.findview("chat");
    if (!window) return;
    window.height = chatTall ? window.height / 2 : window.height * 2;
    chatTall = !chatTall;
}
