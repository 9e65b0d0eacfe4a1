#pragma once

#include <QString>

#include <map>

typedef struct _XDisplay Display;

// The maps and unmaps of the top-level windows on an X server, as the server tells them
// from the watch's making on: a window shown and hidden again before the test found it is
// still known to have been shown. Make it before the program is started.
class MapWatch
{
public:
    explicit MapWatch(const QString& display);
    ~MapWatch();
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    bool isValid() const { return m_display != nullptr; }

    // Whether the window was mapped and is unmapped again, as far as the server has told.
    bool hiddenAfterShown(unsigned long window);

private:
    struct Record {
        bool wasMapped = false;
        bool mapped = false;
    };

    void takeEvents();

    Display* m_display;
    std::map<unsigned long, Record> m_windows;
};
