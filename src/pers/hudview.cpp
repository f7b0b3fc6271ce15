// The HUD text panels.
#include "pers/hudview.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/core/cfg.h"
#include "app/core/frameclock.h"
#include "app/core/localplayer.h"
#include "app/core/worldclock.h"
#include "client/GameClient.h"
#include "client/netcode2.h"
#include "dorv/names.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "ml/ml.h"
#include "ml/mlphys.h"
#include "ml/mlrecords.h"
#include "ml/mlvars.h"
#include "ob/ob.h"
#include "ogl/draw2d.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "ui/chat.h"
#include "ui/input.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehicle.h"
#include "veh/vehtype.h"

namespace {

// Draws the HUD's two text panels and works out the figures and one-time chat notices that go with
// them. A panel's Draw refreshes its labels when the language has changed, then BeginText sets the
// pen, the printing calls move it and record the widest and lowest points reached, and FitToText
// sizes the panel from those. That order matters, since the extents are reset at BeginText. The
// figure functions read the vehicle model and leave the drawing to the views, while the notice
// ticks keep static memory of what has been told.
kaui::View* buildReadout(const _xmlNode* node, kaui::View* parent)
{
  auto* view = new ReadoutView();
  kaui::ApplyCommonAttributes(node, view, parent);
  return view;
}

kaui::View* buildGameInfo(const _xmlNode* node, kaui::View* parent)
{
  auto* view = new GameInfoView();
  kaui::ApplyCommonAttributes(node, view, parent);
  return view;
}

}  // namespace

persHUDTextView::persHUDTextView() = default;

// The derived panels call this before they print, so that Label already gives the current
// language's text in the same drawing.
void persHUDTextView::Draw()
{
  if (languageStamp != engConfig.language) RefreshStrings();
  kaui::View::Draw();
}

// Only the keys already in the map are looked up again. A key without a text gets an empty string,
// and the stamp is set last so that Draw skips this until the language changes again.
void persHUDTextView::RefreshStrings()
{
  for (auto& entry : labels) {
    const wchar_t* text = uiLocalize(entry.first.c_str());
    entry.second = text ? text : L"";
  }
  languageStamp = engConfig.language;
}

// Never returns null, so the result can go straight into a %ls. The pointer belongs to the stored
// label and should not be kept across a RefreshStrings.
const wchar_t* persHUDTextView::Label(const char* key) const
{
  auto it = labels.find(key);
  return it == labels.end() ? L"" : it->second.c_str();
}

// Puts the pen at the first line and clears what the last drawing recorded. Heights count up from
// the panel's lower edge, so the first line lies below the top indent by one line height. Without
// a graphics context the line height is just the 2 units of spacing, and the bookkeeping still
// runs.
void persHUDTextView::BeginText()
{
  kaui::GraphicsContext* gc = GetGraphicsContext();
  const unsigned font = unsigned(Font());
  if (gc) gc->EnableTexture();
  lineHeight = (gc ? gc->FontHeight(font) : 0.0f) + 2.0f;
  lineX = LeftIndent();
  lineY = Height() - TopIndent() - lineHeight;
  if (gc) gc->Translate(lineX, lineY);
  widestX = lineX;
  // Starts one line below the first, so a panel that prints a single line is still fitted as if it
  // had two. With a first line at 80 and a line height of 15 this is 65, and the third line is the
  // first to lower it, to 50.
  lowestY = lineY - lineHeight;
  printed.clear();
}

// Draws one run of text, narrow if text is given and wide otherwise, and keeps lineX and lineY in
// step with the context's translation. The two must move together: FitToText trusts the members,
// while the drawing follows the context.
void persHUDTextView::Piece(const char* text, const wchar_t* wide, bool endsLine)
{
  kaui::GraphicsContext* gc = GetGraphicsContext();
  const unsigned font = unsigned(Font());
  float w = 0.0f;
  if (gc) {
    if (text) {
      gc->DrawText(font, text);
      w = gc->TextWidth(font, text);
    } else {
      gc->DrawText(font, wide);
      w = gc->TextWidth(font, wide);
    }
    gc->Translate(w, 0.0f);
  }
  lineX += w;
  widestX = std::max(widestX, lineX);
  if (text) {
    // Each byte becomes one character. The cast to unsigned keeps bytes above 127 from turning
    // into negative values where char is signed.
    for (const char* c = text; *c; c++) printed += wchar_t(uint8_t(*c));
  } else {
    printed += wide;
  }
  if (endsLine) printed += L'\n';
  if (endsLine) {
    lowestY = std::min(lowestY, lineY);
    // The translation is relative, so the pen goes back by the distance the line has covered, then
    // down one line.
    if (gc) gc->Translate(LeftIndent() - lineX, -lineHeight);
    lineX = LeftIndent();
    lineY -= lineHeight;
  }
}

// The line break is taken off the text and handed to Piece as a flag, so it is never drawn as a
// character. A text without a break at its end leaves the pen on the same line for the next call.
void persHUDTextView::Printf(const char* format, ...)
{
  static char buffer[255];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  // A cut text never ends its line.
  const size_t len = std::strlen(buffer);
  // A result of 255 or more means the text was cut to 254 characters, so whatever stands last is
  // not the format's own ending.
  const bool ends = n < int(sizeof buffer) && len > 0 && buffer[len - 1] == '\n';
  if (ends) buffer[len - 1] = 0;
  Piece(buffer, nullptr, ends);
}

void persHUDTextView::PrintfW(const wchar_t* format, ...)
{
  static wchar_t buffer[255];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, 255, format, args);
  va_end(args);
  // vswprintf fails on a text that does not fit: print what it left, cut.
  buffer[254] = 0;
  const size_t len = std::wcslen(buffer);
  const bool ends = n >= 0 && len > 0 && buffer[len - 1] == L'\n';
  if (ends) buffer[len - 1] = 0;
  Piece(nullptr, buffer, ends);
}

// Sizes the panel to the extents recorded since BeginText, but never below its minimum size. It
// has to come after the last print, and the new size shows from the next drawing on, because this
// one was laid out with the old height.
void persHUDTextView::FitToText()
{
  if (!IsVisible()) return;
  const float oldWidth = Width(), oldHeight = Height();
  float minW = 0, minH = 0;
  MinSize(&minW, &minH);
  const float width = std::max(widestX + RightIndent(), minW);
  const float height = std::max(oldHeight - lowestY + BottomIndent(), minH);
  ResizeTo(width, height);
  if (kaui::View* parent = Parent()) {
    // A panel whose centre lies in the right half of its parent keeps its right edge, and one in
    // the upper half keeps its top edge; otherwise the left and lower edges stay. With a parent
    // 1000 wide, a panel at 700 that grows from 200 to 240 moves to 660, and its right edge stays
    // at 900.
    if (oldWidth * 0.5f + X() > parent->Width() * 0.5f) MoveTo(X() + oldWidth - width, Y());
    if (oldHeight * 0.5f + Y() > parent->Height() * 0.5f) MoveTo(X(), Y() + oldHeight - height);
  }
}

GameInfoView::GameInfoView()
{
  // Label finds only the keys registered here, so a key used in Draw but absent from this list
  // prints as an empty text.
  for (const char* key : {"hud.gameinfo.fps", "hud.gameinfo.time", "hud.gameinfo.fov", "hud.gameinfo.icon",
                          "hud.gameinfo.icon.0", "hud.gameinfo.icon.1", "hud.gameinfo.icon.2"})
    AddLabel(key);
}

// The second channel's status texts, fetched at most every 500 ms and printed again between.
void GameInfoView::NetworkLines()
{
  if (gameloopTime64 >= nextFetch) {
    // All three texts are emptied before the call, so one that is not filled this time is skipped
    // below instead of showing its old content.
    status[0] = figures[0][0] = figures[1][0] = 0;
    const char* fixed = netcode2StatusText(false, figures[0], sizeof figures[0], figures[1], sizeof figures[1]);
    std::snprintf(status, sizeof status, "%s", fixed ? fixed : "");
    // The schedule moves in fixed steps, so a slightly late drawing does not shift it: due at 1000
    // and drawn at 1010, the next is due at 1500. If that would be less than 100 ms away it
    // restarts from now: drawn at 1450, the next is due at 1950.
    nextFetch += 500;
    if (nextFetch < gameloopTime64 + 100) nextFetch = gameloopTime64 + 500;
  }
  for (const char* text : {static_cast<const char*>(status), static_cast<const char*>(figures[0]),
                           static_cast<const char*>(figures[1])})
    if (text[0]) Printf("%s\n", text);
}

// The update intervals of the last 15 s as points, spaced by the intervals, the newest at the left.
void GameInfoView::IntervalStrip()
{
  kaui::GraphicsContext* gc = GetGraphicsContext();
  const int* intervals = gcUpdateIntervals();
  // The width is the one from the last fitting, since FitToText runs after the strip has been
  // drawn.
  const float width = Width() - LeftIndent() - RightIndent();
  if (gc) {
    gc->DisableTexture();
    gc->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
  }
  int sum = 0;
  // Each point is drawn before its interval is added, so the first stands at 0. With a width of
  // 200, a sum of 7500 ms puts a point at 100. The loop ends once the sum passes 15000 or the
  // intervals run out.
  for (int i = 0; i < GC_UPDATE_INTERVALS && sum <= 15000; i++) {
    const float x = float(sum) / 15000.0f * width;
    const float dot[4] = {x, 0.0f, x + 1.0f, 0.0f};
    if (gc) gc->DrawLines(2, dot, false);
    sum += intervals[i];
  }
  // The strip ends no text line, so the height it takes is entered by hand for FitToText to count.
  lineY -= 5.0f;
  lowestY = std::min(lowestY, lineY);
}

void GameInfoView::Draw()
{
  // The panel follows the stored setting (I toggles it), whatever shows the HUD around it.
  if (!engConfig.showInfo) return;
  persHUDTextView::Draw();
  BeginText();
  if (kaui::GraphicsContext* gc = GetGraphicsContext()) gc->SetColor(219.0f / 255.0f, 197.0f / 255.0f, 0.0f, 1.0f);
  PrintfW(L"%ls: %.0f\n", Label("hud.gameinfo.fps"), double(gameloopFrameRate));
  uint32_t seconds = 0;
  clockGetSecondOfDay(&seconds);
  // The remainder keeps the hour within 0 to 23. A value of 45296 gives 45296 / 3600 = 12 and 2096
  // / 60 = 34, printed as 12:34.
  const int second = int(seconds % 86400u);
  PrintfW(L"%ls: %02d:%02d\n", Label("hud.gameinfo.time"), second / 3600, second % 3600 / 60);
  if (persVehicleCategoryIs(VEH_TYPE_FLOATER))
    PrintfW(L"%ls: %d\n", Label("hud.gameinfo.fov"), int(std::max(engConfig.fieldOfView, 0.0f)));
  char key[32];
  // The mode number completes the label key. Only modes 0, 1 and 2 have a registered label;
  // another one prints nothing after the colon.
  std::snprintf(key, sizeof key, "hud.gameinfo.icon.%d", vehtagGetMode());
  PrintfW(L"%ls: %ls\n", Label("hud.gameinfo.icon"), Label(key));
  if (rnOnline) {
    NetworkLines();
    IntervalStrip();
  }
  FitToText();
}

ReadoutView::ReadoutView()
{
  for (const char* key :
       {"hud.readout.visible", "hud.readout.invisible", "hud.readout.position", "hud.readout.gforce",
        "hud.readout.aoa", "hud.readout.slip", "hud.readout.gear", "hud.readout.gear.reverse",
        "hud.readout.gear.neutral", "hud.readout.gear.engine", "hud.readout.gear.engines", "hud.readout.gear.kaput",
        "hud.readout.riding.ship", "hud.readout.riding.hoisted", "hud.readout.riding.lifeboat",
        "hud.readout.riding.stowed", "hud.readout.riding.towed", "hud.readout.riding.seated", "hud.readout.vehicles",
        "hud.readout.enemy", "hud.readout.vehicles.onhoist", "hud.readout.vehicles.towed",
        "hud.readout.vehicles.stowed", "hud.readout.infantry", "hud.readout.infantry.ship",
        "hud.readout.infantry.lifeboat", "hud.readout.infantry.seat", "hud.readout.range", "hud.readout.agl",
        "hud.readout.torp.bearing", "hud.readout.torp.aob", "hud.readout.torp.speed", "hud.readout.torp.range",
        "hud.readout.torp.depth", "hud.readout.torp.control", "hud.readout.torp.control.angle",
        "hud.readout.torp.control.time", "hud.readout.torp.control.invalid", "loc.mspawn.500"})
    AddLabel(key);
}

void ReadoutView::GearLine(const mlVEHICLE* model)
{
  // The handle starts at 0, which the figures read as neutral, in case the call leaves it
  // unwritten.
  float handle = 0.0f;
  mlGetControlValue(&handle, ML_CV_GEARSHIFT, 0);
  const persReadoutGear g = persReadoutGearFigures(model, handle, uint32_t(gameloopTime));
  if (!g.line) return;
  if (kaui::GraphicsContext* gc = GetGraphicsContext()) gc->SetColor(g.colour[0], g.colour[1], g.colour[2], g.colour[3]);
  if (g.kaput) {
    PrintfW(L"%ls: %ls\n", Label(g.engines == 1 ? "hud.readout.gear.engine" : "hud.readout.gear.engines"),
            Label("hud.readout.gear.kaput"));
    return;
  }
  if (g.kind == persReadoutGear::NUMBER) {
    wchar_t number[16];
    std::swprintf(number, 16, L"%d", g.gear);
    PrintfW(L"%ls: %ls\n", Label("hud.readout.gear"), number);
  } else {
    PrintfW(L"%ls: %ls\n", Label("hud.readout.gear"),
            Label(g.kind == persReadoutGear::REVERSE ? "hud.readout.gear.reverse" : "hud.readout.gear.neutral"));
  }
}

// Prints one block of figures chosen by priority: the observer's own lines, then the sight
// figures, then nothing for a dead crew, then flight or gear figures by vehicle category. The
// mobile spawn line and the crew roster follow for everyone but the observer.
void ReadoutView::Draw()
{
  // The debug drawing shows the panel's frame clear.
  if (drawDebugOn) SetBackgroundColor(0.0f, 0.0f, 0.0f, 0.0f);
  persHUDTextView::Draw();
  mlVEHICLE* model = persGetLocalMLModel();
  // Without a model nothing is printed or fitted, so the panel keeps its size and the record of
  // its last drawing.
  if (!model) return;
  BeginText();
  iconsDrawn.clear();
  kaui::GraphicsContext* gc = GetGraphicsContext();
  auto colour = [gc](float r, float g, float b) {
    if (gc) gc->SetColor(r, g, b, 1.0f);
  };
  const persReadoutState& r = persGetReadout();
  if (persVehicleCategoryIs(VEH_TYPE_FLOATER)) {
    // The observer: whether the world sees its model, and where it is.
    const vehVehicle* own = persGetVehicle();
    const OBJECT* root = own ? vehGetModelRoot(own) : nullptr;
    const bool visible = root && (root->flags & OBJECT_VISIBLE);
    PrintfW(L"%ls\n", Label(visible ? "hud.readout.visible" : "hud.readout.invisible"));
    double p[3], v[3], a[3];
    mlGetMotion(model, p, v, a);
    PrintfW(L"%ls: %.0lf, %.0lf, %.0lf\n", Label("hud.readout.position"), p[0], p[1], p[2]);
    FitToText();
    return;
  }
  if (r.mode == 1) {
    colour(1, 1, 0);
    PrintfW(L"%ls: %1.0f\n", Label("hud.readout.range"), double(r.range));
  } else if (r.mode == 2 || r.mode == 3) {
    colour(1, 1, 0);
    PrintfW(L"%ls: %.0f%s, %ls, %ls\n", Label("hud.readout.agl"), double(r.altitude), r.mode == 2 ? "ft" : "m",
            r.tas, r.ias);
  } else if (r.mode == 4) {
    colour(1, 1, 0);
    PrintfW(L"%ls: %1.0f %ls: %1.0f %ls: %1.0f kts %ls: %1.0f m %ls: %1.0f m\n", Label("hud.readout.torp.bearing"),
            double(r.bearing), Label("hud.readout.torp.aob"), double(r.aob), Label("hud.readout.torp.speed"),
            double(r.speed), Label("hud.readout.torp.range"), double(r.range), Label("hud.readout.torp.depth"),
            double(r.depth));
    // The sign of the control time picks the second line: above zero prints the control figures,
    // below zero the invalid text, and exactly zero no line.
    if (r.controlTime > 0.0f)
      PrintfW(L"%ls: %1.0f %ls: %1.0f %ls: %1.0f s\n", Label("hud.readout.torp.control"), double(r.controlAngle),
              Label("hud.readout.torp.control.angle"), double(r.angle), Label("hud.readout.torp.control.time"),
              double(r.controlTime));
    else if (r.controlTime < 0.0f)
      PrintfW(L"%ls\n", Label("hud.readout.torp.control.invalid"));
  } else if (localPlayer().deathView) {
    // A dead crew's vehicle is a wreck: it has no flight figures or gear to show.
  } else if (persVehicleCategoryIs(VEH_TYPE_AIR)) {
    colour(1, 1, 0);
    persReadoutFlight flight = persReadoutFlightFigures(model);
    PrintfW(L"%ls: %6.2f ", Label("hud.readout.gforce"), flight.g);
    // At low speed the angles are printed as zero because the direction of a tiny velocity means
    // little. At a standstill atan2(0, 0) is 0, which would come out as an angle of attack of -90
    // degrees.
    if (flight.speed > 20.0) {
      PrintfW(L"%ls: %5.1f deg ", Label("hud.readout.aoa"), flight.aoa);
      PrintfW(L"%ls: %5.1f deg\n", Label("hud.readout.slip"), flight.slip);
    } else {
      PrintfW(L"%ls: 0.0 deg ", Label("hud.readout.aoa"));
      PrintfW(L"%ls: 0.0 deg\n", Label("hud.readout.slip"));
    }
  } else if (persVehicleCategoryIs(VEH_TYPE_GROUND) && persReadoutHasGearbox(model, VEH_TYPE_GROUND)) {
    // Asked at each drawing: the panel lives on from one vehicle to the next.
    GearLine(model);
  }
  // The deployed mobile spawn.
  const vehVehicle* v = persGetVehicle();
  // Both the vehicle's spawn state and the model's own deployed flag must agree before the line
  // appears.
  if (v && (v->mobileSpawnState == VEH_MSPAWN_DEPLOYING || v->mobileSpawnState == VEH_MSPAWN_DEPLOYED) &&
      model->deployed) {
    colour(0, 1, 0);
    PrintfW(L"%ls\n", Label("loc.mspawn.500"));
  }
  if (v && vehGetModelRoot(v)) CrewSection(*v);
  FitToText();
}

// The rank sheet's icon that marks an enemy.
constexpr int kEnemyIcon = 25;

// Draws the icon as a square one line high and moves the pen past it. Numbers count from 1 while
// the sheet's cells count from 0, so icon 25 is cell 24. A number outside the sheet draws nothing
// and leaves no gap.
void ReadoutView::RankIcon(int n)
{
  const drawIcon* sheet = vehLabelRankIcons();
  if (!sheet || n < 1 || n > sheet->count) return;
  // Recorded even without a graphics context, but only for numbers the sheet holds.
  iconsDrawn.push_back(n);
  if (kaui::GraphicsContext* gc = GetGraphicsContext()) {
    float u1, v1, u2, v2;
    drawIconGetRect(sheet, n - 1, &u1, &v1, &u2, &v2);
    piSetTexture(-1, 0);
    gc->EnableTexture();
    gc->BindTexture(drawIconGetTexture(sheet));
    const kaui::Quad corners = kaui::CornerQuad(0, 0, lineHeight, lineHeight);
    const kaui::Quad uv = kaui::CornerQuad(u1, v1, u2, v2);
    gc->DrawQuad(corners, &uv);
    gc->Translate(lineHeight, 0.0f);
  }
  lineX += lineHeight;
  widestX = std::max(widestX, lineX);
}

// The crew roster: the player, the carrier ridden, and the vehicles and soldiers carried by the
// player's vehicle and by the carrier, each name after its rank icon (an enemy's after icon 25).
void ReadoutView::CrewSection(const vehVehicle& own)
{
  kaui::GraphicsContext* gc = GetGraphicsContext();
  auto colour = [gc](float r, float g, float b) {
    if (gc) gc->SetColor(r, g, b, 1.0f);
  };
  colour(0, 1, 0);
  RankIcon(own.rank);
  PrintfW(L"%ls   \n", nameToWide(own.chatHandle));
  const int32_t carrierId = own.carrierId;
  if (carrierId != 0) {
    if (const vehVehicle* carrier = vehmainFindVehicle(carrierId)) {
      colour(1, 1, 0);
      const uint32_t seat = own.riderPosition;
      const int ownCategory = own.type ? own.type->Type : 0;
      const int carrierCategory = carrier->type ? carrier->type->Type : 0;
      if (carrierCategory == VEH_TYPE_SEA) {
        if (seat == VEH_RIDER_STANDING) PrintfW(L"%ls\n", Label("hud.readout.riding.ship"));
        else if (seat == VEH_RIDER_DECK) PrintfW(L"%ls\n", Label("hud.readout.riding.hoisted"));
        else
          PrintfW(L"%ls %d\n",
                  Label(ownCategory == VEH_TYPE_PERSON ? "hud.readout.riding.lifeboat" : "hud.readout.riding.stowed"),
                  int(seat) + 1);
      } else if (seat == VEH_RIDER_NONE) {
        PrintfW(L"%ls\n", Label("hud.readout.riding.towed"));
      } else {
        PrintfW(L"%ls %d\n", Label("hud.readout.riding.seated"), int(seat) + 1);
      }
      // A carrier on the player's side is shown by rank and handle. An enemy one shows only the
      // enemy icon and its type's description, so neither its rank nor its handle is given away.
      if (carrier->side == own.side) {
        RankIcon(carrier->rank);
        PrintfW(L"  %ls\n", uiUtf8ToWide(carrier->handle));
      } else {
        colour(1, 0, 0);
        RankIcon(kEnemyIcon);
        PrintfW(L"  %ls\n", uiUtf8ToWide(carrier->type ? carrier->type->Description : ""));
      }
    }
  }
  CarriedList(own, own.id, VEH_TYPE_GROUND);
  CarriedList(own, own.id, VEH_TYPE_PERSON);
  // The test is needed because 0 means no carrier: with 0 as the key, the lists would take in
  // every vehicle that rides on nothing.
  if (carrierId != 0) {
    CarriedList(own, carrierId, VEH_TYPE_GROUND);
    CarriedList(own, carrierId, VEH_TYPE_PERSON);
  }
}

// The vehicles (ground category) or soldiers riding on the vehicle with the key as handle.
void ReadoutView::CarriedList(const vehVehicle& own, int32_t key, int category)
{
  kaui::GraphicsContext* gc = GetGraphicsContext();
  const bool soldiers = category == VEH_TYPE_PERSON;
  const float listColour[3] = {0.0f, soldiers ? 1.0f : 0.0f, soldiers ? 0.0f : 1.0f};
  auto colour = [gc](float r, float g, float b) {
    if (gc) gc->SetColor(r, g, b, 1.0f);
  };
  bool header = false, enemyShown = false;
  vehVehicle* v = nullptr;
  vehmainGetFirstVehicle(&v);
  for (; v; v = vehmainGetNextVehicle(v)) {
    // The player's own vehicle is skipped because it also rides on the carrier when the key is the
    // carrier's id, and CrewSection has already named it.
    if (v == &own || v->carrierId != key || !v->type || v->type->Type != category) continue;
    if (!header) {
      colour(listColour[0], listColour[1], listColour[2]);
      PrintfW(L"%ls\n", Label(soldiers ? "hud.readout.infantry" : "hud.readout.vehicles"));
      header = true;
    }
    if (v->side != own.side) {
      // Enemies riding along: one line, however many.
      if (!enemyShown) {
        colour(1, 0, 0);
        RankIcon(kEnemyIcon);
        PrintfW(L"  %ls\n", Label("hud.readout.enemy"));
        enemyShown = true;
      }
      continue;
    }
    // Set again for each row, since an enemy line in between leaves the colour red.
    colour(listColour[0], listColour[1], listColour[2]);
    RankIcon(v->rank);
    const std::wstring name = uiUtf8ToWide(v->handle);
    const uint32_t seat = v->riderPosition;
    if (!soldiers && seat == VEH_RIDER_DECK)
      PrintfW(L"  %ls (%ls)\n", name.c_str(), Label("hud.readout.vehicles.onhoist"));
    else if (!soldiers && seat == VEH_RIDER_NONE)
      PrintfW(L"  %ls (%ls)\n", name.c_str(), Label("hud.readout.vehicles.towed"));
    else if (!soldiers)
      PrintfW(L"  %ls (%ls %d)\n", name.c_str(), Label("hud.readout.vehicles.stowed"), int(seat) + 1);
    else if (seat == VEH_RIDER_STANDING)
      PrintfW(L"  %ls (%ls)\n", name.c_str(), Label("hud.readout.infantry.ship"));
    else
      PrintfW(L"  %ls (%ls %d)\n", name.c_str(),
              Label(own.type && own.type->Type == VEH_TYPE_SEA ? "hud.readout.infantry.lifeboat"
                                                               : "hud.readout.infantry.seat"),
              int(seat) + 1);
  }
}

persReadoutFlight persReadoutFlightFigures(const mlVEHICLE* model)
{
  persReadoutFlight f;
  if (!model) return f;
  auto normalise = [](double a) { return a < -180.0 ? a + 360.0 : a > 180.0 ? a - 360.0 : a; };
  const double* v = model->velocity;
  f.speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // The G-load the frame step keeps.
  f.g = model->gLoad;
  // The flight velocity in body axes (y ahead, z up): the model's velocity (x counted west, z
  // down) in true world axes, turned by the world-to-body matrix, the body matrix's transpose (the
  // body matrix itself would add the heading and the pitch instead of taking them off).
  const WorldPosition_m b = mlWorldToBody(model, {-v[0], v[1], -v[2]});
  // The angle between the nose and the velocity in the body's upright plane, positive when the
  // velocity points below the nose. With b.y = 100 and b.z = -10, atan2 gives about 95.7 degrees,
  // and less 90 that is 5.7. Taking off 90 can reach below -180, which normalise brings back: -225
  // becomes 135.
  f.aoa = normalise(std::atan2(b.y, b.z) * 57.29578 - 90.0);
  // The sideslip: the model's "turndeg" control value.
  float slip = 0.0f;
  // The control's id is looked up once, at the first call. A negative id means there is no such
  // control, and the slip then stays 0.
  static const int turnDeg = mlControlIdOf("turndeg");
  if (turnDeg >= 0) mlGetControlValue(&slip, turnDeg, 0);
  f.slip = normalise(std::isfinite(slip) ? double(slip) : 0.0);
  return f;
}

namespace {

const mlENGINEPART* enginePart(const mlCOMPONENT* c)
{
  // The cast relies on the type test: only a component of this type is read as an engine part. The
  // result is null for other components, so callers can test it directly.
  return c && c->type == 3 ? static_cast<const mlENGINEPART*>(c->typeRecord) : nullptr;
}

}  // namespace

// The first gearbox found decides. If it has no gears the answer is false, even when another
// gearbox follows.
bool persReadoutHasGearbox(const mlVEHICLE* model, int category)
{
  if (!model || category != VEH_TYPE_GROUND || !model->components) return false;
  mlCOMPONENT_ITER it;
  for (mlFirstComponent(model->components, &it); it.current; mlNextComponent(&it))
    if (const mlENGINEPART* part = enginePart(it.current))
      if (part->kind == ML_PART_GEARBOX) return part->forwardGears + part->reverseGears > 0;
  return false;
}

const char* persPlacementNoticeKey(int notice)
{
  switch (notice) {
    case ML_PLACED_BOAT_MOVED: return "hud.notice.boat.moved";
    case ML_PLACED_BOAT_REFUSED: return "hud.notice.boat.refused";
    default: return nullptr;
  }
}

// Tells a placement notice once and clears it, so the next tick finds nothing to tell. A value
// without a key is cleared silently.
void persPlacementNoticeTick(mlVEHICLE* model)
{
  if (!model || model->placementNotice == ML_PLACED_NOTHING) return;
  if (const char* key = persPlacementNoticeKey(model->placementNotice)) uiChatPrintfWide(L"%ls", uiLocalize(key));
  model->placementNotice = ML_PLACED_NOTHING;
}

bool persGasInNeutral(const mlVEHICLE* model, int category)
{
  if (!model || (category != VEH_TYPE_GROUND && category != VEH_TYPE_SEA) || !model->components) return false;
  const mlENGINEPART* gearbox = nullptr;
  mlCOMPONENT_ITER it;
  // Unlike persReadoutHasGearbox, this passes over gearboxes without gears and stops at the first
  // one that has some.
  for (mlFirstComponent(model->components, &it); it.current && !gearbox; mlNextComponent(&it))
    if (const mlENGINEPART* part = enginePart(it.current))
      if (part->kind == ML_PART_GEARBOX && part->forwardGears + part->reverseGears > 0) gearbox = part;
  if (!gearbox || gearbox->selectedGear != 0 || model->throttle < 0.2) return false;
  const double* v = model->velocity;
  // Compares the squared speed with 1, which needs no root. A velocity of (0.6, 0.7, 0) gives 0.85
  // and still counts as standing.
  return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 1.0;
}

// Only the first mark is replaced, so "Press %ls" with the key "W" gives "Press W". A missing or
// empty key name gives "?", and a text without the mark comes back unchanged.
std::wstring persNeutralNotice(const wchar_t* text, const char* key)
{
  std::wstring out = text ? text : L"";
  // The key's name goes where the text says "%ls"; the text is data, never a format.
  const size_t at = out.find(L"%ls");
  if (at != std::wstring::npos) {
    std::wstring name;
    for (const char* c = key ? key : ""; *c; ++c) name += wchar_t(static_cast<unsigned char>(*c));
    out.replace(at, 3, name.empty() ? L"?" : name);
  }
  return out;
}

// Without a key name the second text is used, so the tip never shows the "?" that
// persNeutralNotice would put in.
std::wstring persMapTip(const wchar_t* withKey, const wchar_t* withoutKey, const char* key)
{
  return key && *key ? persNeutralNotice(withKey, key) : std::wstring(withoutKey ? withoutKey : L"");
}

void persNeutralNoticeTick(const vehVehicle* vehicle, const mlVEHICLE* model, int crewPosition)
{
  // The pointer is only compared and never followed, so it does no harm if that vehicle is gone by
  // now.
  static const vehVehicle* told = nullptr;
  const int category = vehicle && vehicle->type ? vehicle->type->Type : 0;
  // While the vehicle stays the same, only a throttle below 0.2 clears the memory. Holding the
  // throttle at 0.5 gives one message; letting it drop to 0.1 and giving 0.5 again in neutral
  // gives a second.
  if (!vehicle || crewPosition != 0 || !persGasInNeutral(model, category)) {
    // Told once for each time the driver gives gas in neutral: a gear engaged (or another
    // vehicle) lets the next one tell again.
    if (!vehicle || vehicle != told || (model && model->throttle < 0.2)) told = nullptr;
    return;
  }
  if (told == vehicle) return;
  told = vehicle;
  constexpr uint32_t kShiftUp = 15;
  const std::wstring line = persNeutralNotice(uiLocalize("hud.notice.neutral"),
                                              qx3imapGetFuncKeyname(-1, int(vehicle->type->VehicleTypeNum), kShiftUp));
  uiChatPrintfWide(L"%ls", line.c_str());
  std::printf("[persona] gas in neutral: the driver is told to shift up\n");
}

const char* persDeathPromptKey(bool online) { return online ? "hud.notice.killed.online" : "hud.notice.killed.offline"; }

void persDeathNoticeTick(const vehVehicle* vehicle, bool dead)
{
  static const vehVehicle* told = nullptr;
  if (!vehicle || !dead) {
    // The same vehicle keeps its mark even when the dead flag drops, so a flag that flickers does
    // not repeat the notice. No vehicle, or a different living one, clears it.
    if (vehicle != told) told = nullptr;
    return;
  }
  if (told == vehicle) return;
  told = vehicle;
  constexpr uint32_t kCursorKey = IMAP_MOM_SHOW_GUI_CURSOR, kExitKey = IMAP_TMP_EXIT_VEHICLE;
  const int type = vehicle->type ? int(vehicle->type->VehicleTypeNum) : -1;
  // The prompt text and the key named in it both depend on whether the game is online, and have to
  // be chosen by the same flag: the cursor key online, the exit key offline.
  const std::wstring prompt = persNeutralNotice(uiLocalize(persDeathPromptKey(rnOnline)),
                                                qx3imapGetFuncKeyname(QX3_FUNC_CATEGORY_GENERAL, type,
                                                                      rnOnline ? kCursorKey : kExitKey));
  const std::wstring killed = uiLocalize("hud.notice.killed");
  uiChatPrintfWide(L"%ls", killed.c_str());
  uiChatPrintfWide(L"%ls", prompt.c_str());
  std::printf("[persona] the player is told (%s): %ls %ls\n", rnOnline ? "online" : "offline", killed.c_str(),
              prompt.c_str());
  std::fflush(stdout);
}

persReadoutGear persReadoutGearFigures(const mlVEHICLE* model, float handle, uint32_t nowMs)
{
  persReadoutGear g;
  if (!model || !model->components) return g;
  // A handle that is not a number would fail every comparison below and end up as a gear number,
  // so it is read as neutral.
  if (!std::isfinite(handle)) handle = 0.0f;
  // Reverse raises the alert by itself, so it takes the warning colour even with healthy engines.
  bool anyRuns = false, nominal = true, alert = handle < 0.0f;
  mlCOMPONENT_ITER it;
  mlCOMPONENT_LIST* list = model->components;
  for (mlFirstComponent(list, &it); it.current; mlNextComponent(&it)) {
    const mlENGINEPART* part = enginePart(it.current);
    if (!part) continue;
    if (part->kind == ML_PART_ENGINE || part->kind == ML_PART_TORQUEGENERATOR) {
      g.engines++;
      // An engine that runs is nominal while it stays within its safe speed; a burning, seized
      // or leaking one that runs raises the alert. A torque generator (the engine of a tank or
      // a lorry) has no starter: it runs while the vehicle does.
      if (part->running || part->kind == ML_PART_TORQUEGENERATOR) {
        anyRuns = true;
        const double limit = part->engineDef ? part->engineDef->maxSafeRpm : 0.0;
        // Written as "not below" so that an rpm that is not a number also counts as off nominal.
        // With a limit of 3000, an rpm of exactly 3000 is already over.
        if (limit > 0.0 && !(part->rpm < limit)) nominal = false;
        if (part->onFire || part->seized || part->leaking) alert = true;
      }
    } else if (part->kind == ML_PART_GEARBOX && it.current->failed) {
      alert = true;
    }
  }
  if (g.engines == 0) return g;
  g.line = true;
  // Reached only when every engine found is a stopped one. A torque generator always counts as
  // running above, so a vehicle that has one never shows this state.
  if (!anyRuns) {
    g.kaput = true;
    const float red[4] = {1, 0, 0, 1};
    std::copy(red, red + 4, g.colour);
    return g;
  }
  const bool neutral = handle >= 0.0f && handle < 0.05f;
  g.kind = handle < 0.0f ? persReadoutGear::REVERSE : neutral ? persReadoutGear::NEUTRAL : persReadoutGear::NUMBER;
  // Rounds to the nearest gear, so 2.6 gives 3. GearLine prints this only for the NUMBER kind, so
  // its value in reverse or neutral does not matter.
  g.gear = int(handle + 0.5f);
  const bool starting = model->engineStartActive != 0;
  // This bit changes every 512 ms, so a full blink takes 1024 ms. At 300 ms the phase is off, at
  // 600 ms it is on.
  const bool phase = (nowMs & 512u) != 0;
  const float steady[4] = {alert ? 1.0f : 0.3f, alert ? 0.8f : 1.0f, alert ? 0.0f : 0.3f, 1.0f};
  const float blinkOff[4] = {alert ? 0.9f : 0.6f, 0.6f, alert ? 0.0f : 0.6f, 1.0f};
  const float yellow[4] = {1, 1, 0, 1};
  const float brown[4] = {0.7f, 0.5f, 0.3f, 1}, grey[4] = {0.6f, 0.6f, 0.6f, 1};
  const float* c = steady;
  // Two cases blink: neutral with nominal engines, and a start in progress with engines that are
  // not nominal. The lit half is yellow in neutral and the steady colour in gear. Otherwise
  // nominal engines give the steady colour, and the rest brown with an alert or grey without.
  if ((nominal && neutral) || (!nominal && starting)) c = !phase ? blinkOff : neutral ? yellow : steady;
  else if (!nominal) c = alert ? brown : grey;
  std::copy(c, c + 4, g.colour);
  return g;
}

// Ties the two layout tags to their builders. It has to run before a layout that uses these tags
// is loaded.
void persHUDRegisterElements()
{
  kaui::RegisterElement("readout", buildReadout);
  kaui::RegisterElement("gameinfo", buildGameInfo);
}
