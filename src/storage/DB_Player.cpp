// DB_Player: the player name's load and load-change-save through the score book.
#include "storage/DB_Player.h"

#include "storage/ScoreBook.h"

namespace {
const int kAccountMode = 0;
}

DB_Player* DB_Player::getInstance()
{
    static DB_Player instance;
    return &instance;
}

DB_Player::DB_Player()
{
    // Runs inside the first getInstance call, so the score book is first read then.
    LoadPlayerName();
}

bool DB_Player::LoadPlayerName()
{
    scorebook::Score book;
    scorebook::Load(kAccountMode, book);
    // An absent name still returns true, since GetPlayerName is what reports emptiness.
    m_playerName = book.playerName;
    return true;
}

bool DB_Player::SavePlayerName()
{
    scorebook::Score book;
    // Loading first carries the book's other fields through to Save; a freshly constructed Score
    // would replace them.
    scorebook::Load(kAccountMode, book);
    book.playerName = m_playerName;
    scorebook::Save(kAccountMode, book);
    return true;
}

bool DB_Player::GetPlayerName(std::string& out) const
{
    if (m_playerName.empty()) return false;
    out = m_playerName;
    return true;
}
