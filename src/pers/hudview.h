// The HUD's text panels: a view that prints formatted lines into its own frame from the top down,
// keeps localised labels, and fits itself to the printed text; the game-info strip and the
// vehicle readout built on it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <vector>

#include "kaui/src/View.h"

struct mlVEHICLE;

class persHUDTextView : public kaui::View {
 public:
  persHUDTextView();
  // Localises the labels again after a language change, then draws as a plain view.
  void Draw() override;
  // Resizes to the text printed in this pass, keeping the edge nearest the parent's outside.
  virtual void FitToText();
  // Fills every label from the interface string table.
  virtual void RefreshStrings();
  // Starts a drawing pass at the top left inside the indents.
  void BeginText();
  // Prints one text piece; a piece ending in a line feed ends its line.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void PrintfW(const wchar_t* format, ...);
  // The label of a key ("" when the key was not entered).
  const wchar_t* Label(const char* key) const;

  float lineY = 0, lineX = 0, lineHeight = 0, widestX = 0, lowestY = 0;
  int32_t languageStamp = -1;
  std::map<std::string, std::wstring> labels;
  // The text printed in the last drawing pass, pieces joined (line feeds kept).
  std::wstring printed;

 protected:
  void AddLabel(const char* key) { labels[key] = std::wstring(); }
  // Draws a finished piece: the text, then moves the origin along (and down at a line's end).
  void Piece(const char* text, const wchar_t* wide, bool endsLine);
};

class GameInfoView : public persHUDTextView {
 public:
  GameInfoView();
  void Draw() override;

 private:
  void NetworkLines();
  void IntervalStrip();
  int64_t nextFetch = 0;
  char status[128] = {}, figures[2][128] = {};
};

struct vehVehicle;

class ReadoutView : public persHUDTextView {
 public:
  ReadoutView();
  void Draw() override;

 private:
  void GearLine(const mlVEHICLE* model);
  void CrewSection(const vehVehicle& own);
  void CarriedList(const vehVehicle& own, int32_t key, int category);
  // Draws rank icon n (rectangle n - 1 of the rank sheet) as a square one line high at the text
  // origin and moves the origin past it; a number outside the sheet draws nothing.
  void RankIcon(int n);

 public:
  // The rank icons drawn in the last pass, in order (what a person sees beside the names).
  std::vector<int> iconsDrawn;
};

// Registers the layout elements "readout" and "gameinfo".
void persHUDRegisterElements();

// The flight figures of the readout: g load, angle of attack and sideslip (degrees), speed (m/s).
struct persReadoutFlight {
  double g = 0, aoa = 0, slip = 0, speed = 0;
};
persReadoutFlight persReadoutFlightFigures(const mlVEHICLE* model);

// The gear line of the readout: whether it shows, the engines counted, whether none runs, the
// gear text (reverse, neutral or the gear number) and its colour at a time (ms).
struct persReadoutGear {
  bool line = false;
  bool kaput = false;
  int engines = 0;
  enum Kind { NUMBER, REVERSE, NEUTRAL } kind = NUMBER;
  int gear = 0;
  float colour[4] = {1, 1, 1, 1};
};
persReadoutGear persReadoutGearFigures(const mlVEHICLE* model, float handle, uint32_t nowMs);
// The string key of what a placement has to tell the player (ML_PLACED_*), or null.
const char* persPlacementNoticeKey(int notice);
// Tells the player, once, what the placement of his vehicle has to tell (a boat moved off dry land
// or refused).
void persPlacementNoticeTick(mlVEHICLE* model);
// True while the driver of a ground vehicle or boat gives gas (a fifth of the throttle or more)
// with its gearbox in neutral and it stands: the gas alone does not move it.
bool persGasInNeutral(const mlVEHICLE* model, int category);
// The notice that tells him so, with the gear-up key's name in place of the text's "%ls".
std::wstring persNeutralNotice(const wchar_t* text, const char* key);
// The map button's tip: `withKey` naming the key that shows the map in play, or `withoutKey`
// when no key does.
std::wstring persMapTip(const wchar_t* withKey, const wchar_t* withoutKey, const char* key);
// Prints that notice in the chat once each time the driver (crew position 0) gives gas in neutral.
void persNeutralNoticeTick(const vehVehicle* vehicle, const mlVEHICLE* model, int crewPosition);
// The string key of what the player is told to do once killed: online he leaves the world by the
// HUD's menu (the cursor key shows the cursor), offline the exit key leaves the wreck.
const char* persDeathPromptKey(bool online);
// Tells the player once for each vehicle he dies in that he was killed, and what to do next.
void persDeathNoticeTick(const vehVehicle* vehicle, bool dead);
// True for a ground vehicle whose first gearbox has forward or reverse gears.
bool persReadoutHasGearbox(const mlVEHICLE* model, int category);
