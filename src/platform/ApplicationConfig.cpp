// ApplicationConfig: the singleton and its setters.
#include "platform/ApplicationConfig.h"

// Hands out one process-wide instance, built on first use, whose layout scales stay 0 until
// SetDpiScale stores them; the measured scales sit in separate fields that Init does not touch.
ApplicationConfig* ApplicationConfig::getInstance()
{
    static ApplicationConfig instance;
    return &instance;
}

void ApplicationConfig::Init()
{
    m_dpiScale = 0.f;
    m_dpiScaleX = 0.f;
    m_dpiScaleY = 0.f;
    m_retinaDisplay = false;
    m_isiPhone = false;
    m_isiPad = false;
}

void ApplicationConfig::SetDpiScale(float scale, float scaleX, float scaleY)
{
    m_dpiScale = scale;
    m_dpiScaleX = scaleX;
    m_dpiScaleY = scaleY;
}

void ApplicationConfig::SetDpiScaleHard(float scale, float scaleX, float scaleY)
{
    m_hardDpiScale = scale;
    m_hardDpiScaleX = scaleX;
    m_hardDpiScaleY = scaleY;
}

float ApplicationConfig::MeasuredScale(float width, float height)
{
    const float x = width / 320.f;
    const float y = height / 480.f;
    // The smaller ratio keeps the whole design inside the frame: 640 x 960 gives 2 and 2, while
    // 640 x 1136 gives 2 and about 2.37, so 2 is returned.
    return x >= y ? y : x;
}
