/*
 * Sends one name request the first time afterFrame() is told the start menu is up, then listens on
 * NetPostName until the result code arrives, is printed and sets m_done.
 */
#include "NameRegistration.h"

#include "net/NetPostName.h"

#include <json/json.h>

#include <cstdio>

NameRegistration::NameRegistration(std::string name) : m_name(std::move(name))
{
}

NameRegistration::~NameRegistration()
{
    // Detaches only if this object is still the listener, so another one's registration stays in
    // place.
    if (NetPostName::m_instance && NetPostName::m_instance->getListener() == this)
    {
        NetPostName::m_instance->setListener(nullptr);
    }
}

void NameRegistration::afterFrame(bool atStartMenu)
{
    if (m_sent || !atStartMenu)
    {
        return;
    }
    m_sent = true;
    NetPostName* names = NetPostName::getInstance();
    names->setListener(this);
    names->postNameRequest(m_name);
}

void NameRegistration::onPostNameResult(int code)
{
    std::printf("%s\n", resultJson(m_name, code).c_str());
    // Flushed so that a program reading stdout through a pipe gets the line at once.
    std::fflush(stdout);
    m_done = true;
    NetPostName::getInstance()->setListener(nullptr);
}

std::string NameRegistration::resultJson(const std::string& name, int code)
{
    Json::Value line(Json::objectValue);
    line["postName"] = name;
    line["code"] = code;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, line);
}
