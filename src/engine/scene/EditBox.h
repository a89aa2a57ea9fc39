// A one-line text field: text, placeholder, a maximum length in characters, and keyboard input
// that a backend feeds in while the box is attached.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Scale9Sprite.h"

#include <functional>
#include <string>

namespace engine {

enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO };
enum class EditBoxInputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
enum class EditBoxInputFlag { PASSWORD, SENSITIVE, INITIAL_CAPS_WORD, INITIAL_CAPS_SENTENCE, INITIAL_CAPS_ALL_CHARACTERS };

class EditBox;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) { (void)box; }
    virtual void editBoxEditingDidEnd(EditBox* box) { (void)box; }
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) { (void)box; (void)text; }
    virtual void editBoxReturn(EditBox* box) { (void)box; }
};

class EditBox : public Layer {
public:
    // `background` (may be null) is stretched to `size`. The box is centred on its position.
    [[nodiscard]] static Ptr<EditBox> create(const Size& size, const Ptr<Scale9Sprite>& background);
    EditBox();
    ~EditBox() override;
    [[nodiscard]] bool initWithSizeAndBackgroundSprite(const Size& size, const Ptr<Scale9Sprite>& background);
    const char* className() const override { return "EditBox"; }

    // Text set here is cut to the maximum length too.
    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return m_placeholder; }
    // In characters (UTF-8 code points); 0 or less = no limit.
    void setMaxLength(int length) { m_maxLength = length; }
    int getMaxLength() const { return m_maxLength; }
    void setFont(const std::string& name, float size);
    void setFontColor(const Color3B& c);
    const Color3B& getFontColor() const { return m_fontColor; }
    void setPlaceholderFontColor(const Color3B& c);
    const Color3B& getPlaceholderFontColor() const { return m_placeholderColor; }
    void setReturnType(KeyboardReturnType t) { m_returnType = t; }
    KeyboardReturnType getReturnType() const { return m_returnType; }
    void setInputMode(EditBoxInputMode m) { m_inputMode = m; }
    EditBoxInputMode getInputMode() const { return m_inputMode; }
    void setInputFlag(EditBoxInputFlag f) { m_inputFlag = f; }
    EditBoxInputFlag getInputFlag() const { return m_inputFlag; }
    // Not owned; the delegate must outlive the box or be cleared.
    void setDelegate(EditBoxDelegate* d) { m_delegate = d; }
    EditBoxDelegate* getDelegate() const { return m_delegate; }

    // ---- input, called by the backend (and by touches) ----
    // Starts keyboard input into this box (ending it in any other box); the IME handler is told.
    void attachWithIME();
    void detachWithIME();
    bool isAttached() const { return s_attached == this; }
    // The box receiving keyboard input, or null.
    static EditBox* getAttached() { return s_attached; }
    // Appends typed text: invalid UTF-8 and control characters are dropped, the text is cut at
    // the maximum length, and a '\n' or '\r' is the return key (return, then detach).
    void insertText(const std::string& utf8);
    // Removes the last character.
    void deleteBackward();
    // Told when a box attaches (true) or detaches (false), e.g. to start SDL text input.
    using ImeHandler = std::function<void(EditBox* box, bool attached)>;
    static void setImeHandler(ImeHandler handler);

    // The label showing the text, or the placeholder when the text is empty.
    LabelTTF* getLabel() const { return m_label.get(); }
    Scale9Sprite* getBackground() const { return m_background.get(); }

    // A touch that begins and ends inside the box attaches it; one that begins outside detaches it.
    void ccTouchesBegan(const TouchSet& touches, Event* event) override;
    void ccTouchesEnded(const TouchSet& touches, Event* event) override;
    void onExit() override;

private:
    bool hitTest(const Vec2& worldPoint) const;
    void refreshLabel();
    std::string clip(const std::string& text) const;

    static EditBox* s_attached;
    std::string m_text;
    std::string m_placeholder;
    int m_maxLength = 0;
    std::string m_fontName = "Arial";
    float m_fontSize = 20.f;
    Color3B m_fontColor = Color3B::white();
    Color3B m_placeholderColor = Color3B(128, 128, 128);
    KeyboardReturnType m_returnType = KeyboardReturnType::DEFAULT;
    EditBoxInputMode m_inputMode = EditBoxInputMode::SINGLE_LINE;
    EditBoxInputFlag m_inputFlag = EditBoxInputFlag::INITIAL_CAPS_ALL_CHARACTERS;
    EditBoxDelegate* m_delegate = nullptr;
    Ptr<Scale9Sprite> m_background;
    Ptr<LabelTTF> m_label;
    int m_pressedTouch = -1;
};

} // namespace engine
