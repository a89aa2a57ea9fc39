// DB_Player: the player's ranking name, kept in the mode-0 score book.
#pragma once

#include <string>

class DB_Player {
public:
    static DB_Player* getInstance();
    virtual ~DB_Player() {}

    bool LoadPlayerName();
    // Load-change-save of the score book's playerName field; always true.
    bool SavePlayerName();
    // False (out untouched) when empty.
    bool GetPlayerName(std::string& out) const;
    // Memory only until SavePlayerName.
    void SetPlayerName(const std::string& value) { m_playerName = value; }

private:
    DB_Player();
    std::string m_playerName;
};
