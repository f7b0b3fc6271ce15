// The key-map editor's native pieces: the capture of a new binding from the raw input of the
// frames after a cell was clicked, the binding ids and types of a cell, and a cell's caption.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "imap/src/imap.h"
#include "kaui/src/Scalar.h"
#include "kaui/src/View.h"

struct INPUT_EVENT;

// The id and type of the key binding shown in slot 1 or 2 of an analogue function, from the
// function's kind flags (bits 4-7).
void keymapKeyBindingIdType(int32_t kind, int slot, uint32_t* id, int* type);

// Finds the key binding of an analogue function's slot: the id and type the slot names (*type in)
// or, failing that, a binding of the same id of the other key type (a key that sets a position
// where the slot would step the value, or the reverse), whose type goes to *type.
bool keymapFindKeyBinding(int category, int position, uint32_t functionCode, uint32_t id, int* type,
                          imapBinding* binding, int* level);

// The caption of a cell: the display names of the bound controls (", " between keys), for an
// analogue function's axis "!" when inverted and "-" or "+" for a half axis, and "-: " or "+: "
// before an analogue function's keys. The level of the binding found goes to *level (-1 none).
std::string keymapCellText(int category, int position, uint32_t functionCode, int slot, int* level);

// Turns the raw input of the frames after a cell was clicked into a binding of that cell.
class KeymapCapture {
public:
    // Stores a finished binding (default: the key-map store); returns non-zero on success.
    typedef int (*Store)(int category, int position, uint32_t functionCode, uint32_t id,
                         const imapBinding& binding);

    explicit KeymapCapture(Store store = nullptr);

    // Starts a capture for a cell; the first Step after it only skips the click that started it.
    void Start(int category, int position, uint32_t functionCode, int slot, bool analogue);
    // Reads one frame's events; true when the capture ended in this frame.
    bool Step(const INPUT_EVENT* events, int count);
    bool Active() const { return active_; }
    // The binding built so far (the last one stored, when the capture ended with one).
    const imapBinding& Binding() const { return binding_; }
    bool Stored() const { return stored_; }

    // Axis movement a capture needs before it binds an axis.
    static int Threshold(uint32_t axisCode);

private:
    bool stepAxis(const INPUT_EVENT& e);
    bool stepKey(const INPUT_EVENT& e);
    void store(uint32_t id);
    void unbindOthers();

    Store store_;
    bool active_ = false, skipFirst_ = false, analogue_ = false, stored_ = false;
    int category_ = 0, position_ = -1, slot_ = 0;
    uint32_t function_ = 0;
    bool invert_ = false;
    uint8_t half_ = 0;
    imapBinding binding_{};
    // Control code -> (first value, latest value) for axes, (state, state) for keys.
    std::map<uint32_t, std::pair<int32_t, int32_t>> seen_;
};

// Feeds a frame's input to a running capture of the editor (the interface's input step calls it);
// the end of a capture shows the cursor again and runs game.onkeymapchange().
void keymapCaptureFrame(const INPUT_EVENT* events, int count);
bool keymapCapturing();

// ---- joystick calibration ---------------------------------------------------------------------

// Keeps the four calibration values {dead zone, bend x, bend y, saturation} in order: the dead
// zone 0.1 below the saturation, the bend 0.05 inside both, all within 0..1.
void joycalibConstrain(float values[4]);

// Draws an axis's response curve with its dead-zone and saturation bars and its bend handle, and
// lets the user drag them. Its value is the long name of the axis it edits.
class JoystickCalibView : public kaui::View {
public:
    void Draw() override;
    bool MouseDragged(float x, float y, int button, bool dragStart) override;
    void SetValue(const kaui::Scalar& value) override;
    kaui::Scalar GetValue() const override;

    // The axis control code of the value (0 when it names none).
    uint32_t Axis() const;

private:
    std::string axis_;
    bool grabDead_ = false, grabSaturation_ = false, grabBend_ = false;
    float offsetX_ = 0, offsetY_ = 0;
};

// Registers the layout element "joycalib".
void joycalibRegister();
