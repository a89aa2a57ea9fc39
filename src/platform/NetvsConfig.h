// NetvsConfig: the flag holder of the network-versus feature; only the background entry writes it.
#pragma once

class NetvsConfig {
public:
    static NetvsConfig* getInstance();
    virtual ~NetvsConfig() {}

    // All flags false.
    void Init();

    void SetPenalty(bool on) { m_penalty = on; }
    void SetDisconnectMyself(bool on) { m_disconnectMyself = on; }
    void SetDisconnectYourself(bool on) { m_disconnectYourself = on; }
    void SetInternetBattle(bool on) { m_internetBattle = on; }
    void SetMaster(bool on) { m_master = on; }

    // NOTE: nothing in the game reads the flags; this one exists for tests.
    bool IsPenalty() const { return m_penalty; }

private:
    NetvsConfig() { Init(); }

    bool m_penalty = false;
    bool m_disconnectMyself = false;
    bool m_disconnectYourself = false;
    bool m_internetBattle = false;
    bool m_master = false;
};
