#pragma once

// The protocol of both display families: framed exchanges, detection, the list transfers
// and the protocol threads. Everything here runs on the thread that owns the read side of
// the receive ring (first the detection thread, then one protocol thread).

#include "link/serial_device.h"

#include <QString>
#include <QStringList>

// ---- Newer family: 7F LEN 99 A2 B3 C4 02 FF CMD TYPE params checksum CF ----

// Writes a frame and waits up to 2000 ms for any frame back into answer (64 bytes).
// 0 answer in the buffer; 1 write failed or nothing came; -11 null argument.
int COM_SndCmdPkg(COMDEV* device, const void* frame, unsigned char* answer, int length);

// COM_SndCmdPkg, then checks the answer is the acknowledgement of this command with status
// 00, the first two parameter bytes echoed and a good checksum. 0 acknowledged; 1 not; -11.
int Com_Write(COMDEV* device, const void* frame, int length);

// ---- Compatible family: AA 55 LEN16 header payload sum16 55 AA, text as hex digits ----

// Writes the bytes; the family never answers. 0 at least one byte written; 1 none; -11.
int Ra2Ra3COM_SndCmdPkg(COMDEV* device, const void* bytes, int length);
int Ra2Ra3Com_Write(COMDEV* device, const void* bytes, int length);

// Groups of four hexadecimal digit characters to "\uXXXX" escapes, and the escapes back to
// UTF-16 units: together they decode the display's text form.
QString HexTextToUnicodeEscapes(const unsigned char* digits, int length);
QString UnescapeUnicode(QString text);

// ---- Detection of family and port ----

struct HandshakeResult {
    int status; // 0 newer family, 1 compatible family, -1 nothing found
    int port;   // number of the port left open, -1 when nothing was found
};

QStringList get_serial_port_names();
HandshakeResult* get_handshake_status();
unsigned distinguish_device(void* unused);

// ---- Newer family: protocol thread, list transfer, single delete ----

unsigned OpsCom_ThreadFn(void* unused);
int Ops_WriteFiles(COMDEV* device);
int OPS_DeleteSingleAppFromAndroid(QString name);

// ---- Compatible family: protocol thread and upload ----

unsigned Ra2Ra3OpsCom_ThreadFn(void* unused);
int Ops_WriteRa2Ra3Files(COMDEV* device);
