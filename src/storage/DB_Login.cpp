// DB_Login: the account fields' load and load-change-save through the score book.
#include "storage/DB_Login.h"

#include <algorithm>

#include "engine/core/Utf8.h"
#include "engine/system/Log.h"
#include "platform/OFJNIFunctions.h"
#include "storage/ScoreBook.h"

namespace {
const int kAccountMode = 0;  // the account lives in the score book of play mode 0

// WARNING: whoever knows the user id can take the account over, so a log gets a few leading
// characters only (at most four, and never more than half of it).
std::string LoggablePrefix(const std::string& uuid)
{
    const size_t most = std::min<size_t>(4, uuid.size() / 2);
    // Whole characters only, never a part of one.
    size_t keep = 0;
    while (keep < most) {
        const size_t next = engine::utf8::next(uuid, keep);
        if (next > most) break;
        keep = next;
    }
    return uuid.substr(0, keep) + "...";
}
}

DB_Login* DB_Login::getInstance()
{
    static DB_Login instance;
    return &instance;
}

DB_Login::DB_Login()
{
    LoadPassword();
    LoadUUID();
}

bool DB_Login::LoadPassword()
{
    scorebook::Score book;
    scorebook::Load(kAccountMode, book);
    m_password = book.password;
    return !m_password.empty();
}

bool DB_Login::SavePassword()
{
    scorebook::Score book;
    scorebook::Load(kAccountMode, book);
    book.password = m_password;
    scorebook::Save(kAccountMode, book);
    return true;
}

bool DB_Login::GetPassword(std::string& out) const
{
    if (m_password.empty()) return false;
    out = m_password;
    return true;
}

bool DB_Login::LoadUUID()
{
    scorebook::Score book;
    scorebook::Load(kAccountMode, book);
    m_uuid = book.uuid;
    if (m_uuid.empty()) {
        m_uuid = OFJNIFunctions::joyvaneUUID();
        engine::log("uuid = %s", LoggablePrefix(m_uuid).c_str());
    }
    return !m_uuid.empty();
}

bool DB_Login::SaveUUID()
{
    scorebook::Score book;
    scorebook::Load(kAccountMode, book);
    book.uuid = m_uuid;
    scorebook::Save(kAccountMode, book);
    return true;
}

bool DB_Login::GetUUID(std::string& out) const
{
    if (m_uuid.empty()) return false;
    out = m_uuid;
    return true;
}
