/*
 * Records key events from the code under test in place of a real keyboard: the constructor
 * installs the recorder as the platform keyboard backend and the destructor removes it. keyEvent
 * appends each event, stamped with the time since construction, under a mutex, so events() and
 * clear() can run while keys are still being recorded.
 */
#include "tests/support/keyboard_recorder.h"

#include <QtTest>

KeyboardRecorder::KeyboardRecorder() : m_start(std::chrono::steady_clock::now())
{
    platform::setKeyboardBackend(this);
}

KeyboardRecorder::~KeyboardRecorder()
{
    platform::setKeyboardBackend(nullptr);
}

void KeyboardRecorder::keyEvent(unsigned char virtualKey, unsigned char scanCode, unsigned long flags,
                                std::uintptr_t extraInfo)
{
    // The stamp is taken before locking, so waiting for the mutex does not shift it.
    const std::chrono::duration<double, std::milli> at = std::chrono::steady_clock::now() - m_start;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.append(Event{virtualKey, scanCode, flags, extraInfo, at.count()});
}

QVector<KeyboardRecorder::Event> KeyboardRecorder::events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void KeyboardRecorder::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

char* toString(const KeyboardRecorder::Event& event)
{
    return QTest::toString(QString::asprintf("vk %02X scan %02X flags %lX extra %llX", event.virtualKey,
                                             event.scanCode, event.flags,
                                             static_cast<unsigned long long>(event.extraInfo)));
}
