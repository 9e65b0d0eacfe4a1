#pragma once

// The serial device: one open port, its reader thread and the 3000-byte receive ring.
// (Placeholder public interface; the implementation comes with the serial device work.)

#include <atomic>

class COMDEV
{
public:
    int OpenCom(const char* devicePath, int baudRate); // 0; -9 did not open; -8 no path
    int CloseCom();                                    // always 0
    bool IsOpen() const;
    int WriteCom(const void* bytes, int count);        // bytes written, or -11
    static unsigned ReadThread(void* device);

    // Framed reads (newer family / compatible family); see display_protocol.h.
    int ReadComByHeader(unsigned char* buffer, int size);
    int ReadRa2Ra3ComByHeader(unsigned char* buffer, int size);
};

extern COMDEV g_comDev;
extern std::atomic<int> g_comReaderRunning;

// "\\.\COM<n>" into a 256-byte output; "" for 0; -11 for a negative number or null output.
int Com_MakeDeviceName(int portNumber, char output[256]);
