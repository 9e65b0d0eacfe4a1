#pragma once

// An unmapped top-level window of another program, made on the test command's X server
// through a connection of its own; gone with the object.
class ForeignWindow
{
public:
    explicit ForeignWindow(const char* className);
    ~ForeignWindow();
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    bool isValid() const { return m_window != 0; }

private:
    void* m_display = nullptr;
    unsigned long m_window = 0;
};
