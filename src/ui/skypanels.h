// The developer's tuning panels of the light, the clouds and the water: the toolkit's captions,
// sliders and buttons on the interface's root view, editing the sky's tables through the sky's
// panel logic (sky/sky.h).
#pragma once

namespace kaui { class View; }

// Opens or closes the light panel on the interface's root view; with refresh set, an open panel's
// colour sliders reload from the sky's colour table instead (a closed panel stays closed).
void lighttoolToggle(int refresh);
// Closes the cloud panel; with the low byte of open set, reads "cloudlog.xml" and builds it anew.
void cloudtoolToggle(int open);
// Opens the water panel (reading "waterlog.txt" first), or closes it when open.
void waterToolToggle();
// The number of views panel 0 (light), 1 (cloud) or 2 (water) added to the root; -1 when closed.
int skyPanelViewCount(int panel);
// Where the panels put their views: the interface's root view (null), or the given view.
void skyPanelSetRoot(kaui::View* root);
// A developer's way in: the panels named in the environment variable QX3_TUNING_PANELS ("light",
// "cloud", "water", in any combination) open once the interface has a root view, and open again
// when a screen change took their views. The frame loop calls it before each sky update.
void skyPanelsFromEnvironment();
