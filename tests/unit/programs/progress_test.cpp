/*
 * Feeds lrzsz output to a ProgressFilter in pieces, with the time in milliseconds supplied by the
 * test, and compares the text that comes back. Both \r and \n end a line, and an unfinished line
 * waits inside the filter. Calls on one filter build on each other, so their order and times
 * matter: file name, error count and held-back progress carry over.
 */
#include "progress.h"

#include <gtest/gtest.h>

namespace korvex::dsz {
namespace {

TEST(ProgressFilter, RewritesLrzszProgressAsWholeLinesOnceASecond) {
  ProgressFilter f;
  std::string out = f.feed("rz waiting to receive.\r\nReceiving: REPORT.TXT\n", 0);
  EXPECT_EQ(out, "rz waiting to receive.\r\nReceiving REPORT.TXT\r\n");
  out = f.feed("\rBytes received:    1024/ 300000   BPS:5225 ETA 00:57  ", 100);
  EXPECT_EQ(out, "");  // the line is not complete yet
  out = f.feed("\rBytes received:    2048/ 300000   BPS:5300 ETA 00:56  \r", 200);
  // The leading \r completes the 1024 line, which is shown at time 200; the 2048 line, completed
  // by the same call, falls within the same second and is held back.
  EXPECT_EQ(out, "REPORT.TXT: 1024 of 300000 bytes, 5225 cps, 00:57 left, 0 errors\r\n");
  // Within the second: held back, and shown before the next message.
  out = f.feed("Bytes received:    3072/ 300000   BPS:5400 ETA 00:55  \r", 900);
  EXPECT_EQ(out, "");
  out = f.feed("Bytes received:    4096/ 300000   BPS:5500 ETA 00:54  \r", 1300);
  // This is 1100 ms after the line shown at 200, so progress is due again; 3072 was overtaken by
  // 4096 and is not printed.
  EXPECT_EQ(out, "REPORT.TXT: 4096 of 300000 bytes, 5500 cps, 00:54 left, 0 errors\r\n");
  out =
      f.feed("Bytes received:    5120/ 300000   BPS:5500 ETA 00:53  \rRetry 0: Bad CRC\r\n", 1400);
  EXPECT_EQ(out,
            "REPORT.TXT: 5120 of 300000 bytes, 5500 cps, 00:53 left, 0 errors\r\n"
            "Retry 0: Bad CRC\r\n");
  EXPECT_EQ(f.errors(), 1);
  // The last block of a file is always shown, without an ETA from lrzsz.
  out = f.feed("Bytes received:  300000/ 300000   BPS:5600\r\nTransfer complete\r\n", 1500);
  EXPECT_EQ(out,
            "REPORT.TXT: 300000 of 300000 bytes, 5600 cps, 00:00 left, 1 errors\r\n"
            "Transfer complete\r\n");
}

TEST(ProgressFilter, XmodemReceivesCountBlocks) {
  ProgressFilter f;
  std::string out =
      f.feed("rz: ready to receive XMODEM.DAT\r\nBlocks received: 1\rBlocks received: 2\r", 0);
  EXPECT_EQ(out, "Receiving XMODEM.DAT\r\nXMODEM.DAT: 1 blocks, 0 errors\r\n");
  // Block 2 was held back at time 0 and is overtaken here; a gap of exactly 1000 ms is enough.
  EXPECT_EQ(f.feed("Blocks received: 900\r", 1000), "XMODEM.DAT: 900 blocks, 0 errors\r\n");
}

TEST(ProgressFilter, XmodemAndYmodemSendsCountBlocks) {
  ProgressFilter f;
  std::string out = f.feed("Sending: bb.dat\nYmodem sectors/kbytes sent:   0/ 0k\r", 0);
  EXPECT_EQ(out, "Sending bb.dat\r\nbb.dat: 0 blocks (0 KB) sent, 0 errors\r\n");
  EXPECT_EQ(f.feed("Xmodem sectors/kbytes sent: 800/100k\r", 2000),
            "bb.dat: 800 blocks (100 KB) sent, 0 errors\r\n");
}

TEST(ProgressFilter, MessagesAreMadePrintable) {
  ProgressFilter f;
  EXPECT_EQ(f.feed("Sending: a\x1b[2Jb\n", 0), "Sending a?[2Jb\r\n");
  EXPECT_EQ(f.finish(0), "");
  EXPECT_EQ(f.feed("tail without end", 0), "");
  // finish gives out the waiting text with a line ending added; with nothing waiting, as above, it
  // returns an empty string.
  EXPECT_EQ(f.finish(0), "tail without end\r\n");
}

}  // namespace
}  // namespace korvex::dsz
