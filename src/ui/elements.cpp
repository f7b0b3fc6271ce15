// The interface's own element types: "imageuv", a sub-rectangle of any texture stretched over
// the view.
#include <cstdlib>
#include <string>

#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "kaui/src/View.h"
#include "ui/chatviews.h"
#include "ui/js_game.h"
#include "ui/ui.h"

namespace {

class ImageUVView : public kaui::View {
public:
    ImageUVView(int texture, float u1, float v1, float u2, float v2)
        : texture_(texture), u1_(u1), v1_(v1), u2_(u2), v2_(v2) {}

    void Draw() override {
        kaui::GraphicsContext* gc = GetGraphicsContext();
        if (texture_ < 0 || !gc) return;
        gc->EnableTexture();
        gc->BindTexture(texture_);
        gc->SetColor(1, 1, 1, 1);
        const kaui::Quad corners = kaui::CornerQuad(0, 0, Width(), Height());
        const kaui::Quad uv = kaui::CornerQuad(u1_, v1_, u2_, v2_);
        gc->DrawQuad(corners, &uv);
    }

private:
    int texture_;
    float u1_, v1_, u2_, v2_;
};

kaui::View* buildImageUV(const _xmlNode* node, kaui::View* parent) {
    std::string text;
    auto number = [&](const char* name) {
        return kaui::LayoutAttribute(node, name, &text) ? float(std::atof(text.c_str())) : 0.0f;
    };
    int texture = -1;
    if (kaui::LayoutAttribute(node, "src", &text)) texture = uiGetTexture(text.c_str());
    if (texture < 0 && kaui::LayoutAttribute(node, "texid", &text)) texture = std::atoi(text.c_str());
    ImageUVView* view = new ImageUVView(texture, number("u1"), number("v1"), number("u2"), number("v2"));
    kaui::ApplyCommonAttributes(node, view, parent);
    return view;
}

}  // namespace

void jsRegisterElements() {
    kaui::RegisterElement("imageuv", buildImageUV);
    uiChatRegisterElements();
    jsRegisterGameElements();
}
