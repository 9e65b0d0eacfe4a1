#pragma once

#include "platform/keyboard.h"

#include <QVector>

#include <chrono>
#include <cstdint>
#include <mutex>

// Keyboard backend that records every event instead of pressing it. Installs itself for
// its lifetime:
//
//     KeyboardRecorder keys;
//     ... code under test presses keys ...
//     QCOMPARE(keys.events(), expectedEvents);
//     keys.events()[1].atMs - keys.events()[0].atMs   // pause between them
class KeyboardRecorder : public platform::KeyboardBackend
{
public:
    struct Event {
        unsigned char virtualKey;
        unsigned char scanCode;
        unsigned long flags;
        std::uintptr_t extraInfo;
        double atMs = 0; // since the recorder was made; not compared by ==

        bool operator==(const Event& other) const
        {
            return virtualKey == other.virtualKey && scanCode == other.scanCode &&
                   flags == other.flags && extraInfo == other.extraInfo;
        }
    };

    KeyboardRecorder();
    ~KeyboardRecorder() override;

    void keyEvent(unsigned char virtualKey, unsigned char scanCode, unsigned long flags,
                  std::uintptr_t extraInfo) override;

    QVector<Event> events() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QVector<Event> m_events;
    std::chrono::steady_clock::time_point m_start;
};

char* toString(const KeyboardRecorder::Event& event); // for QCOMPARE messages
