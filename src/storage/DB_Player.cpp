// DB_Player: the player name's load and load-change-save through the score book.
#include "storage/DB_Player.h"

#include "play/BasePlayLayer.h"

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
    LoadPlayerName();
}

bool DB_Player::LoadPlayerName()
{
    BasePlayLayer::_tBasePlayLayerScore book;
    BasePlayLayer::LoadScoreData(kAccountMode, book);
    m_playerName = book.playerName;
    return true;
}

bool DB_Player::SavePlayerName()
{
    BasePlayLayer::_tBasePlayLayerScore book;
    BasePlayLayer::LoadScoreData(kAccountMode, book);
    book.playerName = m_playerName;
    BasePlayLayer::SaveScoreData(kAccountMode, book);
    return true;
}

bool DB_Player::GetPlayerName(std::string& out) const
{
    if (m_playerName.empty()) return false;
    out = m_playerName;
    return true;
}
