#pragma once

#include "scene/Listeners.h"

#include <string>

/// --register-name: once the start menu shows, asks the game server to register the name
/// through the game's name service, as the name window will, and prints the answer as one
/// JSON line on stdout: {"postName": NAME, "code": 1 registered, 0 taken, -1 no answer}.
class NameRegistration : public PostNameResultListener
{
public:
    explicit NameRegistration(std::string name);
    ~NameRegistration() override;
    NameRegistration(const NameRegistration&) = delete;
    NameRegistration& operator=(const NameRegistration&) = delete;

    /// After each frame: sends the request the first time the start menu runs.
    void afterFrame(bool atStartMenu);
    /// The answer has been printed.
    bool isDone() const { return m_done; }

    void onPostNameResult(int code) override;
    /// The printed line for `name` and `code`.
    static std::string resultJson(const std::string& name, int code);

private:
    std::string m_name;
    bool m_sent = false;
    bool m_done = false;
};
