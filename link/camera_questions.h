#pragma once

#include "link/handover.h"

// The display's camera questions that the newer family's protocol thread still has to do
// with, oldest first: first those the window answered whose answer is still owed (its write
// failed), then those still waiting for the window's outcome. No more than the hand-over
// has outcome slots, so the window can never run more than that many outcomes ahead.
class CameraQuestions
{
public:
    struct Question {
        unsigned char command; // 0x80 or 0x81, the CMD byte the answer repeats
        bool answerOwed;       // answered by the window, not yet written
    };

    int size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    bool isFull() const { return m_count == kCameraOutcomeSlots; }
    const Question& at(int index) const { return m_questions[index]; }

    // False when full: the question is not taken.
    bool append(unsigned char command)
    {
        if (isFull())
            return false;
        m_questions[m_count++] = Question{command, false};
        return true;
    }

    // Gives an outcome to the oldest question still waiting for one: answered, its answer
    // is owed; undecided, it is done with. Nothing when no question waits.
    void settleOldestWaiting(bool answered)
    {
        int index = 0;
        while (index < m_count && m_questions[index].answerOwed)
            ++index;
        if (index == m_count)
            return;
        if (answered)
            m_questions[index].answerOwed = true;
        else
            removeAt(index);
    }

    void removeFirst() { removeAt(0); }

private:
    void removeAt(int index)
    {
        for (int i = index + 1; i < m_count; ++i)
            m_questions[i - 1] = m_questions[i];
        --m_count;
    }

    Question m_questions[kCameraOutcomeSlots] = {};
    int m_count = 0;
};
