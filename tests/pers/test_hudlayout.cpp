// The HUD layout log tells each real layout change, and a panel fitting its text to figures that
// flip back and forth (the game info's frame rate) only at the first of each width.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pers/hudlayout.h"

namespace {

const persHudPanelPlace kChat{"chat", 10, 10, 300, 120};
// The game info stands at the upper right: fitting its text it keeps its right and top edges.
const persHudPanelPlace kInfo{"gameinfo", 900, 600, 1014, 700};
const persHudPanelPlace kInfoWider{"gameinfo", 893, 600, 1014, 700};

persHudPanelPlace moved(persHudPanelPlace p, float dx, float dy) {
  p.x0 += dx, p.x1 += dx, p.y0 += dy, p.y1 += dy;
  return p;
}

TEST(HudLayoutLog, TellsRealChangesAndEachWidthOfAFlippingPanelOnce) {
  struct Step {
    const char* what;
    std::vector<persHudPanelPlace> shown;
    float width;
    bool told;
  } steps[] = {
      {"the first layout", {kChat, kInfo}, 1024, true},
      {"the same again", {kChat, kInfo}, 1024, false},
      {"the frame rate widens the game info", {kChat, kInfoWider}, 1024, true},
      {"and narrows it again", {kChat, kInfo}, 1024, false},
      {"and widens it again", {kChat, kInfoWider}, 1024, false},
      {"and narrows it once more", {kChat, kInfo}, 1024, false},
      {"the game info hidden", {kChat}, 1024, true},
      {"and shown again", {kChat, kInfo}, 1024, true},
      {"its width flips after that", {kChat, kInfoWider}, 1024, true},
      {"the chat moved", {moved(kChat, 0, 40), kInfoWider}, 1024, true},
      {"and moved back", {kChat, kInfoWider}, 1024, true},
      {"the same places on a wider screen", {kChat, kInfoWider}, 1280, true},
      {"a panel moved along one edge only by a step of its own width", {kChat, moved(kInfoWider, -121, 0)}, 1280,
       true},
  };
  persHudLayoutLog log;
  for (const Step& s : steps) {
    const std::optional<std::string> line = log.Next(s.shown, s.width, 768);
    EXPECT_EQ(line.has_value(), s.told) << s.what << ": \"" << line.value_or("") << "\"";
  }
}

TEST(HudLayoutLog, TheLineGivesEachPanelsEdgesInPixels) {
  persHudLayoutLog log;
  EXPECT_EQ(log.Next({}, 0, 0).value_or("?"), "?") << "nothing shown before the HUD comes up: nothing to tell";
  EXPECT_EQ(log.Next({kChat, kInfoWider}, 1024, 768).value_or("?"),
            " chat 10 10 300 120; gameinfo 893 600 1014 700;");
  EXPECT_EQ(log.Next({}, 1024, 768).value_or("?"), "") << "the HUD hidden: an empty layout";
}

}  // namespace
