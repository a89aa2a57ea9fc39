// EditBox: text state, length limit in code points, touch attach/detach and backend-fed typing.
#include "engine/scene/EditBox.h"

#include "engine/core/Utf8.h"

namespace engine {

// Handles a text field from touch to typed text. A touch that begins and ends inside the box
// attaches it, after which a backend, told through the shared handler, feeds insertText and
// deleteBackward. At most one box is attached at a time, and s_attached points to it without
// owning it. Edits work on decoded code points, are stored back as UTF-8 and shown through
// refreshLabel before the delegate hears of them.
EditBox* EditBox::s_attached = nullptr;

namespace {
EditBox::ImeHandler& imeHandler()
{
    static EditBox::ImeHandler h;
    return h;
}

constexpr float kPadding = 5.f;

// A node can be visible itself and still be hidden by an ancestor, so the whole parent chain is
// checked.
bool shownInTree(const Node* n)
{
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}
} // namespace

void EditBox::setImeHandler(ImeHandler handler) { imeHandler() = std::move(handler); }

Ptr<EditBox> EditBox::create(const Size& size, const Ptr<Scale9Sprite>& background)
{
    Ptr<EditBox> b(new EditBox);
    if (!b->initWithSizeAndBackgroundSprite(size, background)) return nullptr;
    return b;
}

EditBox::EditBox()
{
    ignoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

EditBox::~EditBox()
{
    // Prevents a dangling pointer to the attached box. The handler and delegate are not called
    // from here.
    if (s_attached == this) s_attached = nullptr;
}

bool EditBox::initWithSizeAndBackgroundSprite(const Size& size, const Ptr<Scale9Sprite>& background)
{
    Node::setContentSize(size);
    setTouchEnabled(true);
    if (background) {
        m_background = background;
        background->setPreferredSize(size);
        background->setAnchorPoint(Vec2(0.5f, 0.5f));
        background->setPosition(size.width * 0.5f, size.height * 0.5f);
        addChild(background, -1);
    }
    m_label = LabelTTF::create("", m_fontName, m_fontSize);
    m_label->setAnchorPoint(Vec2(0.f, 0.5f));
    m_label->setPosition(kPadding, size.height * 0.5f);
    addChild(m_label, 1);
    refreshLabel();
    return true;
}

// Counts code points, not bytes, so a cut never splits a character's encoding: with a limit of 3,
// "añbc" becomes "añb", which is 4 bytes. A limit of zero or less means no limit.
std::string EditBox::clip(const std::string& text) const
{
    if (m_maxLength <= 0) return text;
    std::vector<uint32_t> cps = utf8::decodeAll(text);
    if (cps.size() <= size_t(m_maxLength)) return text;
    cps.resize(size_t(m_maxLength));
    return utf8::encode(cps);
}

// Text set from code is clipped like typed text, but the delegate is not notified.
void EditBox::setText(const std::string& text)
{
    m_text = clip(text);
    refreshLabel();
}

void EditBox::setPlaceHolder(const std::string& text)
{
    m_placeholder = text;
    refreshLabel();
}

void EditBox::setFont(const std::string& name, float size)
{
    m_fontName = name;
    // A size of zero or less changes the font name alone and keeps the current size.
    if (size > 0.f) m_fontSize = size;
    if (m_label) {
        m_label->setFontName(m_fontName);
        m_label->setFontSize(m_fontSize);
    }
}

void EditBox::setFontColor(const Color3B& c)
{
    m_fontColor = c;
    refreshLabel();
}

void EditBox::setPlaceholderFontColor(const Color3B& c)
{
    m_placeholderColor = c;
    refreshLabel();
}

void EditBox::refreshLabel()
{
    if (!m_label) return;
    const bool placeholder = m_text.empty();
    m_label->setString(placeholder ? m_placeholder : m_text);
    m_label->setColor(placeholder ? m_placeholderColor : m_fontColor);
}

void EditBox::attachWithIME()
{
    if (s_attached == this) return;
    // The previous box is detached first, so its end-of-editing calls come before this box's begin
    // calls.
    if (s_attached) s_attached->detachWithIME();
    s_attached = this;
    if (imeHandler()) imeHandler()(this, true);
    if (m_delegate) m_delegate->editBoxEditingDidBegin(this);
}

void EditBox::detachWithIME()
{
    if (s_attached != this) return;
    // Cleared before the callbacks, so a handler or delegate that calls detachWithIME again
    // returns at once instead of recursing.
    s_attached = nullptr;
    if (imeHandler()) imeHandler()(this, false);
    if (m_delegate) m_delegate->editBoxEditingDidEnd(this);
}

void EditBox::insertText(const std::string& typed)
{
    Ptr<EditBox> keep(this);  // a delegate may remove the box
    std::vector<uint32_t> current = utf8::decodeAll(m_text);
    bool changed = false, returned = false;
    for (uint32_t cp : utf8::decodeAll(typed)) {
        if (cp == '\n' || cp == '\r') {
            returned = true;
            break;
        }
        // U+FFFD stands for bytes that were no valid UTF-8 (each malformed piece, see Utf8.h).
        if (cp < 0x20 || cp == 0x7F || cp == utf8::kReplacement) continue;
        if (m_maxLength > 0 && current.size() >= size_t(m_maxLength)) break;
        current.push_back(cp);
        changed = true;
    }
    // The delegate gets one change call per insertText, however many characters were accepted, and
    // gets it before any return call.
    if (changed) {
        m_text = utf8::encode(current);
        refreshLabel();
        if (m_delegate) m_delegate->editBoxTextChanged(this, m_text);
    }
    if (returned) {
        if (m_delegate) m_delegate->editBoxReturn(this);
        detachWithIME();
    }
}

void EditBox::deleteBackward()
{
    std::vector<uint32_t> cps = utf8::decodeAll(m_text);
    if (cps.empty()) return;
    // Removes one code point, so a letter followed by a combining accent loses only the accent at
    // first.
    cps.pop_back();
    m_text = utf8::encode(cps);
    refreshLabel();
    if (m_delegate) m_delegate->editBoxTextChanged(this, m_text);
}

bool EditBox::hitTest(const Vec2& worldPoint) const
{
    if (!isRunning() || !shownInTree(this)) return false;
    const Size& s = Node::getContentSize();
    // The point is converted to the box's own space, so the test is against a plain rectangle
    // starting at 0,0.
    return Rect(0, 0, s.width, s.height).containsPoint(convertToNodeSpace(worldPoint));
}

void EditBox::ccTouchesBegan(const TouchSet& touches, Event*)
{
    for (Touch* t : touches) {
        if (hitTest(t->getLocation())) {
            // Only remembers the touch; typing starts when this same touch is released inside the
            // box.
            m_pressedTouch = t->getID();
            return;
        }
    }
    // Touching elsewhere ends typing, as tapping outside a phone's text field does.
    detachWithIME();
}

void EditBox::ccTouchesEnded(const TouchSet& touches, Event*)
{
    for (Touch* t : touches) {
        if (t->getID() != m_pressedTouch) continue;
        // The press is over wherever the finger lifts. Released outside, it does not attach the
        // box.
        m_pressedTouch = -1;
        if (hitTest(t->getLocation())) attachWithIME();
        return;
    }
}

void EditBox::onExit()
{
    // Ends typing while leaving the scene, and forgets the press so that a later release cannot
    // attach the box.
    detachWithIME();
    m_pressedTouch = -1;
    Layer::onExit();
}

} // namespace engine
