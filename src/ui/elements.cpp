// The interface's own element types: "imageuv", a sub-rectangle of any texture stretched over
// the view.
#include <cstdlib>
#include <string>

#include "kaui/src/ElementDOM.h"
#include "kaui/src/GraphicsContext.h"
#include "kaui/src/Layout.h"
#include "kaui/src/View.h"
#include "ogl/pi.h"
#include "ui/chatviews.h"
#include "ui/js_game.h"
#include "ui/ui.h"
#include "ui/uiprivate.h"

using namespace uiprops;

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

    int texture_;
    float u1_, v1_, u2_, v2_;
};

// The texture of a path for the view: only paths inside the data folder; -1 for others.
int safeTexture(const std::string& path) { return jsIsDataRelativePath(path) ? uiGetTexture(path.c_str()) : -1; }

// The script class "imageuv": src (the path last assigned; assigning loads it), texid (the
// texture id; only a valid texture is taken), u1, v1, u2, v2 (read-only).
kaui::js::Class kImageUVClass = {"imageuv"};
enum { kSrc = 100, kTexId, kU1, kV1, kU2, kV2 };
const kaui::js::PropertySpec kImageUVProps[] = {
    {"src", kSrc, kRW}, {"texid", kTexId, kRW}, {"u1", kU1, kRO}, {"v1", kV1, kRO},
    {"u2", kU2, kRO},   {"v2", kV2, kRO},       {nullptr, 0, 0},
};

class jsImageUV : public kaui::DOM::ElementDOM {
public:
    jsImageUV(kaui::View* view, kaui::DOM::ElementDOM* document)
        : kaui::DOM::ElementDOM(view, document, &kImageUVClass) {}

    bool GetProperty(int id, kaui::js::jsval* vp) override {
        ImageUVView* v = dynamic_cast<ImageUVView*>(GetView());
        if (id < kSrc || id > kV2) return kaui::DOM::ElementDOM::GetProperty(id, vp);
        if (id == kSrc) *vp = src_.get();
        else if (!v) *vp = kaui::js::UndefinedValue();
        else if (id == kTexId) *vp = kaui::js::IntValue(v->texture_);
        else *vp = kaui::js::NumberValue(id == kU1 ? v->u1_ : id == kV1 ? v->v1_ : id == kU2 ? v->u2_ : v->v2_);
        return true;
    }

    bool SetProperty(int id, kaui::js::jsval* vp) override {
        ImageUVView* v = dynamic_cast<ImageUVView*>(GetView());
        if (id < kSrc || id > kV2) return kaui::DOM::ElementDOM::SetProperty(id, vp);
        // Defining the properties writes nothing: the layout's values stay.
        if (kaui::js::IsUndefined(*vp)) return true;
        if (id == kSrc) {
            src_.set(*vp);
            if (v) v->texture_ = safeTexture(kaui::js::ToUTF8(*vp));
        } else if (id == kTexId && v) {
            // A script cannot point the view at an arbitrary handle: only a texture that exists.
            double number = -1;
            int handle = -1;
            if (kaui::js::ToNumber(*vp, &number) && number >= 0 && number < 2147483647.0) handle = int(number);
            v->texture_ = handle >= 0 && piIsTextureValid(handle, 0) ? handle : -1;
        }
        return true;
    }

private:
    kaui::js::jsval_root src_;
};

kaui::DOM::ElementDOM* imageUVFactory(const char*, kaui::View* view, kaui::DOM::ElementDOM* document) {
    if (!dynamic_cast<ImageUVView*>(view)) return nullptr;
    jsImageUV* e = new jsImageUV(view, document);
    e->DefineProperties(kImageUVProps);
    return e;
}

kaui::View* buildImageUV(const _xmlNode* node, kaui::View* parent) {
    std::string text;
    auto number = [&](const char* name) {
        return kaui::LayoutAttribute(node, name, &text) ? float(std::atof(text.c_str())) : 0.0f;
    };
    int texture = -1;
    if (kaui::LayoutAttribute(node, "src", &text)) texture = safeTexture(text);

    if (texture < 0 && kaui::LayoutAttribute(node, "texid", &text)) {
        texture = std::atoi(text.c_str());
        if (texture < 0 || !piIsTextureValid(texture, 0)) texture = -1;
    }
    ImageUVView* view = new ImageUVView(texture, number("u1"), number("v1"), number("u2"), number("v2"));
    kaui::ApplyCommonAttributes(node, view, parent);
    // Its script class, when the layout names one ("imageuv").
    if (kaui::LayoutAttribute(node, "class", &text) && !text.empty())
        view->Attributes()->AddString("dom/class", text.c_str());
    return view;
}

}  // namespace

void jsRegisterElements() {
    kaui::RegisterElement("imageuv", buildImageUV);
    kaui::DOM::RegisterElementClass("imageuv", imageUVFactory);
    uiChatRegisterElements();
    jsRegisterGameElements();
}
