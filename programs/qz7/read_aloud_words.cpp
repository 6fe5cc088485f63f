/*
 * Turns a call key into a short phrase that two people can compare by voice. read_aloud_words()
 * derives a separate subkey from the call key and uses its first bytes as indexes into the fixed
 * table. Nothing is kept between calls, so equal keys give equal words on both sides as long as
 * the context, the subkey number and the order of the table are the same.
 */
#include "read_aloud_words.h"

#include <cstdlib>

namespace korvex::qz7 {
namespace {

// Eight characters and the closing zero byte: crypto_kdf takes exactly 8 bytes of context. Like
// the subkey number below, it goes into the derivation, so changing either one changes the words.
constexpr char kWordContext[crypto_kdf_CONTEXTBYTES + 1] = "qz7 word";
constexpr uint64_t kWordSubkey = 1;
// The shortest subkey crypto_kdf makes, 16 bytes; the first 4 pick the words.
constexpr size_t kWordSourceBytes = crypto_kdf_BYTES_MIN;
static_assert(kWordSourceBytes >= kReadAloudWords);

// clang-format off
constexpr std::array<const char*, kWordListSize> kWordList = {
    "ACORN", "ADMIRAL", "ALMOND", "ALPACA", "AMBER", "ANCHOR", "ANTLER", "ANVIL",  // 0
    "APPLE", "APRON", "ARCADE", "ARROW", "ATLAS", "AVOCADO", "BADGER", "BAGEL",  // 8
    "BALLOT", "BAMBOO", "BANJO", "BARLEY", "BASKET", "BEACON", "BEAVER", "BISCUIT",  // 16
    "BISON", "BLOSSOM", "BONFIRE", "BOTTLE", "BRIDGE", "BUFFALO", "BUGLE", "BUTTON",  // 24
    "CABIN", "CACTUS", "CAMEL", "CANDLE", "CANOE", "CANYON", "CARPET", "CASTLE",  // 32
    "CEDAR", "CHEETAH", "CHERRY", "CHIMNEY", "CIRCUS", "CLOVER", "COBRA", "COCONUT",  // 40
    "COMET", "COMPASS", "COPPER", "CORAL", "COWBOY", "COYOTE", "CRAYON", "CRICKET",  // 48
    "CRYSTAL", "DAISY", "DANCER", "DELTA", "DIAMOND", "DOLPHIN", "DONKEY", "DRAGON",  // 56
    "DRUMMER", "DYNAMO", "EAGLE", "ECLIPSE", "ELBOW", "EMERALD", "ENGINE", "FALCON",  // 64
    "FEATHER", "FOREST", "FOSSIL", "FROG", "GALAXY", "GARDEN", "GARLIC", "GAZELLE",  // 72
    "GECKO", "GEYSER", "GINGER", "GIRAFFE", "GLACIER", "GLOBE", "GOBLIN", "GONDOLA",  // 80
    "GOPHER", "GRAVEL", "GUITAR", "HAMMER", "HAMSTER", "HARBOR", "HAZEL", "HELMET",  // 88
    "HERON", "HICKORY", "HOLLY", "HONEY", "HORIZON", "HUNTER", "HYENA", "IGLOO",  // 96
    "IGUANA", "INDIGO", "ISLAND", "IVORY", "JACKAL", "JAGUAR", "JASMINE", "JIGSAW",  // 104
    "JUGGLER", "JUNGLE", "JUNIPER", "KAYAK", "KIMONO", "KITTEN", "KIWI", "KOALA",  // 112
    "LADDER", "LAGOON", "LANTERN", "LASSO", "LAVA", "LEMON", "LENTIL", "LETTUCE",  // 120
    "LILAC", "LIZARD", "LLAMA", "LOBSTER", "LOTUS", "MAGNET", "MAGPIE", "MAMMOTH",  // 128
    "MANGO", "MARBLE", "MEADOW", "MERMAID", "METEOR", "MOOSE", "MOSAIC", "MUFFIN",  // 136
    "MUSTARD", "NAPKIN", "NECTAR", "NEEDLE", "NEPTUNE", "NICKEL", "NOMAD", "NUTMEG",  // 144
    "OASIS", "OCEAN", "OCTOPUS", "OLIVE", "ONION", "OPAL", "ORANGE", "ORBIT",  // 152
    "ORCHID", "OSTRICH", "OTTER", "OYSTER", "PADDLE", "PALACE", "PANDA", "PANTHER",  // 160
    "PAPAYA", "PARROT", "PARSNIP", "PEANUT", "PEBBLE", "PELICAN", "PENGUIN", "PIANO",  // 168
    "PICKLE", "PICNIC", "PILLOW", "PILOT", "PIRATE", "PISTON", "PLANET", "POPCORN",  // 176
    "PRAIRIE", "PRISM", "PUMPKIN", "PUPPET", "PUZZLE", "PYRAMID", "QUARTZ", "QUILT",  // 184
    "RABBIT", "RACCOON", "RADISH", "RAINBOW", "RAVEN", "RIBBON", "RIVER", "ROBIN",  // 192
    "ROCKET", "SAFARI", "SALMON", "SANDAL", "SARDINE", "SATURN", "SCARF", "SHERIFF",  // 200
    "SHOVEL", "SILVER", "SPHINX", "SPIDER", "SPINACH", "STATUE", "SUMMIT", "SUNSET",  // 208
    "SWALLOW", "TABLET", "TACO", "TEAPOT", "TEMPLE", "THIMBLE", "THUNDER", "TIGER",  // 216
    "TOFFEE", "TOMATO", "TOPAZ", "TORNADO", "TRACTOR", "TROPHY", "TRUMPET", "TULIP",  // 224
    "TUNNEL", "TURNIP", "TURTLE", "TUXEDO", "UNICORN", "URCHIN", "VANILLA", "VELVET",  // 232
    "VIKING", "VIOLIN", "VOLCANO", "VULTURE", "WAFFLE", "WALLET", "WALNUT", "WALRUS",  // 240
    "WASABI", "WHISTLE", "WINDOW", "WOMBAT", "YETI", "YOGURT", "ZEBRA", "ZENITH",  // 248
};
// clang-format on

}  // namespace

// The table is a constant with static lifetime, so the reference stays good for the whole run.
const std::array<const char*, kWordListSize>& read_aloud_word_list() {
  return kWordList;
}

std::string read_aloud_words(std::span<const uint8_t, kCallKeyBytes> call_key) {
  // sodium_init() may be called again once the library is set up, so doing it for each phrase does
  // no harm. If it fails there is no phrase to compare, and the program stops.
  if (sodium_init() < 0) std::abort();
  uint8_t source[kWordSourceBytes];
  crypto_kdf_derive_from_key(source, sizeof source, kWordSubkey, kWordContext, call_key.data());
  std::string words;
  for (size_t i = 0; i < kReadAloudWords; ++i) {
    if (i > 0) words += ' ';
    // A byte is 0 to 255 and the table has 256 entries, so no range check is needed. Bytes 0, 8,
    // 255 and 31 give "ACORN APPLE ZENITH BUTTON"; equal bytes give the same word twice.
    words += kWordList[source[i]];
  }
  // These bytes come from the call key, so they do not stay on the stack.
  sodium_memzero(source, sizeof source);
  return words;
}

}  // namespace korvex::qz7
