#pragma once

// The compatible family's handshake: a 32-byte frame whose payload is a fixed five-letter
// identification word as hexadecimal text. Detection and the compatible protocol thread send
// the same frame and recognise the same answer.

#include <array>

// The compatible display family must expect exactly this word; changing it here changes
// what every such display is asked, so it is one constant for both senders.
constexpr char kHandshakeWord[] = "hello";

constexpr int kHandshakeFrameSize = 32;

// AA 55, LEN 1A 00, header 00 02 00 03, the word's 20 digit characters, checksum, 55 AA.
const std::array<unsigned char, kHandshakeFrameSize>& HandshakeFrame();

// A received frame (length bytes in the buffer) that answers the handshake: AA 55 at 0 and
// 1, 10 00 03 at 5 to 7, the handshake's 20 payload bytes at 8 to 27 and 55 AA at 30 and 31.
// The length bytes, byte 4 and the checksum are not compared.
bool IsHandshakeAnswer(const unsigned char* frame, int length);

// Logs a frame a compatible-family read returned (under the reader's tag) and, when it is
// the handshake answer, records that in g_handshakePending; true for the answer.
bool TakeCompatibleFrame(const char* tag, const unsigned char* frame, int length);
