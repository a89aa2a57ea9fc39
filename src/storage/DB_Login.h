// DB_Login: the player's ranking-service user id and password, kept in the mode-0 score book.
#pragma once

#include <string>

class DB_Login {
public:
    // Created on first use with the values of the score book (the user id from the platform
    // when the book holds none).
    static DB_Login* getInstance();
    virtual ~DB_Login() {}

    // True when the score book's password is not empty.
    bool LoadPassword();
    // Load-change-save of the score book's password field; always true.
    bool SavePassword();
    // False (out untouched) when empty.
    bool GetPassword(std::string& out) const;
    // Memory only until SavePassword.
    void SetPassword(const std::string& value) { m_password = value; }

    // The score book's user id, or a new one from OFJNIFunctions::joyvaneUUID(); true when not empty.
    bool LoadUUID();
    // Load-change-save of the score book's uuid field; always true.
    bool SaveUUID();
    bool GetUUID(std::string& out) const;
    void SetUUID(const std::string& value) { m_uuid = value; }

private:
    DB_Login();
    std::string m_password;
    std::string m_uuid;
};
