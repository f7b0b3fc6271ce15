// The HUD text panels.
#include "pers/hudview.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "app/cfg.h"
#include "app/gameloop.h"
#include "app/worldclock.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "pers/pers.h"
#include "rn/rn.h"
#include "ui/ui.h"
#include "veh/vehtype.h"

namespace {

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

void persHUDTextView::Draw()
{
  if (languageStamp != engConfig.language) RefreshStrings();
  kaui::View::Draw();
}

void persHUDTextView::RefreshStrings()
{
  for (auto& entry : labels) {
    const wchar_t* text = uiLocalize(entry.first.c_str());
    entry.second = text ? text : L"";
  }
  languageStamp = engConfig.language;
}

const wchar_t* persHUDTextView::Label(const char* key) const
{
  auto it = labels.find(key);
  return it == labels.end() ? L"" : it->second.c_str();
}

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
  lowestY = lineY - lineHeight;
}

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
  if (endsLine) {
    lowestY = std::min(lowestY, lineY);
    if (gc) gc->Translate(LeftIndent() - lineX, -lineHeight);
    lineX = LeftIndent();
    lineY -= lineHeight;
  }
}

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
    if (oldWidth * 0.5f + X() > parent->Width() * 0.5f) MoveTo(X() + oldWidth - width, Y());
    if (oldHeight * 0.5f + Y() > parent->Height() * 0.5f) MoveTo(X(), Y() + oldHeight - height);
  }
}

GameInfoView::GameInfoView()
{
  for (const char* key : {"hud.gameinfo.fps", "hud.gameinfo.time", "hud.gameinfo.fov", "hud.gameinfo.icon",
                          "hud.gameinfo.icon.0", "hud.gameinfo.icon.1", "hud.gameinfo.icon.2"})
    AddLabel(key);
}

void GameInfoView::Draw()
{
  persHUDTextView::Draw();
  BeginText();
  if (kaui::GraphicsContext* gc = GetGraphicsContext()) gc->SetColor(219.0f / 255.0f, 197.0f / 255.0f, 0.0f, 1.0f);
  PrintfW(L"%ls: %.0f\n", Label("hud.gameinfo.fps"), double(gameloopFrameRate));
  uint32_t seconds = 0;
  clockGetSecondOfDay(&seconds);
  const int second = int(seconds % 86400u);
  PrintfW(L"%ls: %02d:%02d\n", Label("hud.gameinfo.time"), second / 3600, second % 3600 / 60);
  if (persVehicleCategoryIs(VEH_TYPE_FLOATER))
    PrintfW(L"%ls: %d\n", Label("hud.gameinfo.fov"), int(std::max(engConfig.fieldOfView, 0.0f)));
  char key[32];
  std::snprintf(key, sizeof key, "hud.gameinfo.icon.%d", vehtagGetMode());
  PrintfW(L"%ls: %ls\n", Label("hud.gameinfo.icon"), Label(key));
  FitToText();
}

ReadoutView::ReadoutView()
{
  for (const char* key : {"hud.readout.visible", "hud.readout.invisible", "hud.readout.position",
                          "hud.readout.gforce", "hud.readout.aoa", "hud.readout.slip", "hud.readout.range",
                          "hud.readout.agl", "hud.readout.torp.bearing", "hud.readout.torp.aob",
                          "hud.readout.torp.speed", "hud.readout.torp.range", "hud.readout.torp.depth",
                          "hud.readout.torp.control", "hud.readout.torp.control.angle",
                          "hud.readout.torp.control.time", "hud.readout.torp.control.invalid",
                          "loc.mspawn.500"})
    AddLabel(key);
}

void ReadoutView::Draw()
{
  persHUDTextView::Draw();
  if (!persGetLocalMLModel()) return;
  BeginText();
  kaui::GraphicsContext* gc = GetGraphicsContext();
  auto yellow = [gc] {
    if (gc) gc->SetColor(1.0f, 1.0f, 0.0f, 1.0f);
  };
  const persReadoutState& r = persGetReadout();
  if (persVehicleCategoryIs(VEH_TYPE_FLOATER)) {
    double p[3], v[3], a[3];
    mlGetMotion(persGetLocalMLModel(), p, v, a);
    PrintfW(L"%ls: %.0lf, %.0lf, %.0lf\n", Label("hud.readout.position"), p[0], p[1], p[2]);
  } else if (r.mode == 1) {
    yellow();
    PrintfW(L"%ls: %1.0f\n", Label("hud.readout.range"), double(r.range));
  } else if (r.mode == 2 || r.mode == 3) {
    yellow();
    PrintfW(L"%ls: %.0f%s, %ls, %ls\n", Label("hud.readout.agl"), double(r.altitude), r.mode == 2 ? "ft" : "m",
            r.tas, r.ias);
  } else if (r.mode == 4) {
    yellow();
    PrintfW(L"%ls: %1.0f %ls: %1.0f %ls: %1.0f kts %ls: %1.0f m %ls: %1.0f m\n", Label("hud.readout.torp.bearing"),
            double(r.bearing), Label("hud.readout.torp.aob"), double(r.aob), Label("hud.readout.torp.speed"),
            double(r.speed), Label("hud.readout.torp.range"), double(r.range), Label("hud.readout.torp.depth"),
            double(r.depth));
    if (r.controlTime > 0.0f)
      PrintfW(L"%ls: %1.0f %ls: %1.0f %ls: %1.0f s\n", Label("hud.readout.torp.control"), double(r.controlAngle),
              Label("hud.readout.torp.control.angle"), double(r.angle), Label("hud.readout.torp.control.time"),
              double(r.controlTime));
    else if (r.controlTime < 0.0f)
      PrintfW(L"%ls\n", Label("hud.readout.torp.control.invalid"));
  }
  FitToText();
}

void persHUDRegisterElements()
{
  kaui::RegisterElement("readout", buildReadout);
  kaui::RegisterElement("gameinfo", buildGameInfo);
}
