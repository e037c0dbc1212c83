#pragma once
// A window's control by its object name, as a user's script or a screenshot tool finds it: the
// window's pages keep their controls to themselves.
#include <QObject>
#include <QString>
#include <iostream>
#include <stdexcept>
#include <string>

namespace corvane::test {

template <class T>
T* Control(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        // Qt Test reports an exception without its text.
        std::cerr << "no control named " << name << std::endl;
        throw std::logic_error(std::string("no control named ") + name);
    }
    return found;
}

}  // namespace corvane::test
