/*
 * Turns bytes into SHA-256 digests for a text, a host or DOS file, or the set of plain files in a
 * directory. A Sha256 object picks its block function once, when it is made; Update hands that
 * function whole 64-byte blocks and buffers the remainder, and HexDigest sends the padding through
 * the same Update before it prints the state. The file functions feed such an object from
 * platform::HostReadWholeFile, and the directory functions digest the sorted digests of the files.
 * The DOS forms only map the path and pass on to the host forms. Failure comes back as false or as
 * an empty digest.
 */
#include "services/ledger_digest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"

namespace services {

namespace {

// One constant for each round, in round order: the portable code takes them singly, the hardware
// code loads four at a time from kRound[4 * step].
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// REQUIRES n from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds count consecutive 64-byte blocks into state in place. It has the signature of
// Sha256::Compress, so that the constructor can put CompressHardware in its stead.
void CompressPortable(uint32_t state[8], const uint8_t* block, std::size_t count) {
  for (; count > 0; --count, block += 64) {
    uint32_t w[64];
    // The words are big-endian in the block. Putting them together byte by byte gives the same
    // value on a host of either byte order and needs no alignment.
    for (int i = 0; i < 16; ++i) {
      w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
             uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
    }
    // Each later word comes from four earlier ones: w[16] from w[0], w[1], w[9] and w[14]. The
    // sums wrap modulo 2^32, as the digest requires.
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
             g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                          kRound[i] + w[i];
      const uint32_t t2 =
          (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The variables move up from h to a, so each is copied before it is overwritten; t1 and t2
      // were taken from the old values first.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#if defined(__x86_64__)
#define KELVORN_SHA_HARDWARE 1

// The same with the SHA extensions. The state is kept as the instructions
// want it, ABEF and CDGH; each step of four rounds adds four round
// constants to four message words, and the schedule's next words are made
// (msg1, then msg2) while the rounds run.
__attribute__((target("sha,sse4.1"))) void CompressHardware(uint32_t state[8],
                                                            const uint8_t* block,
                                                            std::size_t count) {
  // Reverses the bytes inside each 32-bit lane, since the words are big-endian in the block and
  // little-endian in the register.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // The names list the lanes from the highest to the lowest. The shuffles and the two merges below
  // regroup a..h from memory order into ABEF and CDGH.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, block += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    // A ring of the latest 16 message words, four to an entry. Step 3 makes words 16 to 19 in
    // w[0], over words 0 to 3, which are no longer needed as they were.
    __m128i w[4];
#pragma GCC unroll 16
    for (int step = 0; step < 16; ++step) {
      __m128i& now = w[step % 4];
      if (step < 4) {
        now = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * step)), byte_swap);
      }
      __m128i k = _mm_add_epi32(
          now, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * step])));
      // Two rounds with the lower two sums of k. The result is the new ABEF although it lands in
      // cdgh, and the old abef now serves as CDGH; the second call below swaps the roles back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      if (step >= 3 && step <= 14) {
        // The words of the next step, which msg1 began two steps ago.
        __m128i& next = w[(step + 1) % 4];
        // Adds the words seven places back: at step 3, words 9 to 12 for the new words 16 to 19,
        // cut from the entries holding 8 to 11 and 12 to 15.
        next = _mm_add_epi32(next, _mm_alignr_epi8(now, w[(step + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, now);
      }
      // Brings the upper two sums down, where the instruction reads them, for the other two rounds
      // of the step.
      k = _mm_shuffle_epi32(k, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
      if (step >= 1 && step <= 12) {
        // Starts the words due three steps on, overwriting the previous step's entry. It has to
        // follow the alignment above, which still reads that entry unchanged.
        __m128i& before = w[(step + 3) % 4];
        before = _mm_sha256msg1_epu32(before, now);
      }
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }
  // Undoes the regrouping of the start, so that state is again a..h in memory order and either
  // engine could go on from it.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

bool DetectHardware() {
  unsigned int a = 0, b = 0, c = 0, d = 0;
  // Leaf 7, which reports the SHA extensions, may be asked for only when the processor says it has
  // it.
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  __cpuid_count(7, 0, a, b, c, d);
  // SSSE3 and SSE4.1 are needed too, for the byte shuffles, alignments and blends around the SHA
  // instructions.
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}
#endif

}  // namespace

bool Sha256HasHardware() {
#ifdef KELVORN_SHA_HARDWARE
  // The processor is asked once, at the first call; later calls reuse the answer.
  static const bool has = DetectHardware();
  return has;
#else
  return false;
#endif
}

Sha256::Sha256(Sha256Engine engine)
    : compress_(CompressPortable),
      h_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
         0x5be0cd19},
      buffer_{} {
#ifdef KELVORN_SHA_HARDWARE
  // kFastest without the instructions keeps the portable function set above, so a caller need not
  // ask first.
  if (engine == Sha256Engine::kFastest && Sha256HasHardware()) compress_ = CompressHardware;
#else
  (void)engine;
#endif
}

// Between calls buffered_ is below 64. With 10 bytes buffered and 130 arriving, 54 fill the buffer
// and are compressed, 64 go straight from data, and 12 are kept.
void Sha256::Update(std::string_view data) {
  length_ += data.size();
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  std::size_t n = data.size();
  if (buffered_ > 0) {
    const std::size_t take = std::min(n, sizeof buffer_ - buffered_);
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ < sizeof buffer_) return;
    compress_(h_, buffer_, 1);
    buffered_ = 0;
  }
  const std::size_t whole = n / 64;
  if (whole > 0) compress_(h_, p, whole);
  p += whole * 64;
  n -= whole * 64;
  std::memcpy(buffer_, p, n);
  buffered_ = n;
}

std::string Sha256::HexDigest() {
  // Taken before the padding, because Update counts the padding bytes into length_ as well.
  const uint64_t bits = length_ * 8;
  const uint8_t pad = 0x80;
  Update(std::string_view(reinterpret_cast<const char*>(&pad), 1));
  const char zero[64] = {};
  // Zeros up to 56 bytes in a block, leaving 8 for the length. After "abc" and the pad byte 4 are
  // buffered, so 52 zeros follow; with 61 buffered there is no room, and 59 zeros run on into
  // another block.
  Update(std::string_view(zero, (buffered_ <= 56 ? 56 : 120) - buffered_));
  char tail[8];
  // The length in bits, highest byte first. These 8 bytes fill the block, so Update compresses it
  // and h_ is final.
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<char>(bits >> (56 - 8 * i));
  Update(std::string_view(tail, 8));
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : h_) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += kHex[(word >> shift) & 0xF];
  }
  return hex;
}

std::string Sha256Hex(std::string_view data) {
  Sha256 sha;
  sha.Update(data);
  return sha.HexDigest();
}

bool Sha256OfHostFile(const std::string& host_path, std::string* digest, int64_t* size,
                      std::string* version) {
  // A file written while it is read is read again, a few times at most.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A fresh object for each attempt, since a failed read may already have fed it some blocks.
    Sha256 sha;
    const int read = platform::HostReadWholeFile(
        host_path, kLargestDigested, [&sha](std::string_view block) { sha.Update(block); }, size,
        version);
    if (read == platform::kFileNotFound) return false;
    if (read != platform::kOk) continue;
    // Too large is not a failure: the caller gets true, the size and an empty digest.
    if (*size > kLargestDigested) {
      digest->clear();
    } else {
      *digest = sha.HexDigest();
    }
    return true;
  }
  if (version != nullptr) version->clear();
  return false;
}

bool Sha256OfDosFile(std::string_view dos_path, std::string* digest, int64_t* size,
                     std::string* version) {
  std::string host;
  if (platform::HostPath(dos_path, &host) != platform::kOk) return false;
  return Sha256OfHostFile(host, digest, size, version);
}

std::string MembersDigestOfHostDir(const std::string& dir) {
  std::vector<platform::HostEntry> entries;
  // Each plain file is opened anyway, and refused there should it be none.
  if (platform::HostListDirectoryKinds(dir, &entries) != platform::kOk) return "";
  std::vector<std::string> digests;
  for (const platform::HostEntry& e : entries) {
    if (e.kind != platform::HostKind::kRegular) continue;
    std::string digest;
    int64_t size = 0;
    // One member without a digest voids the whole set; a digest of the rest would pass for that of
    // a smaller set.
    if (!Sha256OfHostFile(dir + "/" + e.name, &digest, &size) || digest.empty()) return "";
    digests.push_back(std::move(digest));
  }
  if (digests.empty()) return "";
  // Sorting takes out the order of the directory listing. Equal digests both stay, so a file
  // present twice counts twice.
  std::sort(digests.begin(), digests.end());
  Sha256 set;
  for (const std::string& d : digests) set.Update(d + "\n");
  return set.HexDigest();
}

std::string MembersDigestOfDosDir(std::string_view dos_dir) {
  std::string host;
  if (platform::HostPath(dos_dir, &host) != platform::kOk) return "";
  return MembersDigestOfHostDir(host);
}

}  // namespace services
