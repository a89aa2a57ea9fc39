// ApplicationConfig: the screen size and the layout scales every scene reads at creation.
#pragma once

class ApplicationConfig {
public:
    static ApplicationConfig* getInstance();
    virtual ~ApplicationConfig() {}

    // Layout scales to 0, the device flags to false; the measured scales and the screen size
    // are left as they are.
    void Init();

    void SetDpiScale(float scale, float scaleX, float scaleY);
    // The device's measured scales against the 320 x 480 design size; stored only.
    void SetDpiScaleHard(float scale, float scaleX, float scaleY);
    float GetDpiScale() const { return m_dpiScale; }
    float GetDpiScaleX() const { return m_dpiScaleX; }
    float GetDpiScaleY() const { return m_dpiScaleY; }
    float GetDpiScaleHard() const { return m_hardDpiScale; }
    float GetDpiScaleHardX() const { return m_hardDpiScaleX; }
    float GetDpiScaleHardY() const { return m_hardDpiScaleY; }

    void SetScreenWidth(float width) { m_screenWidth = width; }
    void SetScreenHeight(float height) { m_screenHeight = height; }
    float GetScreenWidth() const { return m_screenWidth; }
    float GetScreenHeight() const { return m_screenHeight; }

    void SetRetinaDisplay(bool on) { m_retinaDisplay = on; }
    void SetIsiPhone(bool on) { m_isiPhone = on; }
    void SetIsiPad(bool on) { m_isiPad = on; }
    bool IsRetinaDisplay() const { return m_retinaDisplay; }
    bool IsiPhone() const { return m_isiPhone; }
    bool IsiPad() const { return m_isiPad; }

    // The measured uniform scale of a W x H pixel frame: the smaller of W / 320 and H / 480.
    static float MeasuredScale(float width, float height);

private:
    ApplicationConfig() { Init(); }

    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
    float m_hardDpiScale = 0.f;
    float m_hardDpiScaleX = 0.f;
    float m_hardDpiScaleY = 0.f;
    bool m_retinaDisplay = false;
    float m_screenWidth = 0.f;
    float m_screenHeight = 0.f;
    bool m_isiPhone = false;
    bool m_isiPad = false;
};
