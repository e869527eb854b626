// An output folder the recording cannot use is refused when the recording starts, in the
// user's words, before anything runs: a file in the way, a read-only folder, a name or a path
// longer than Linux takes (255 bytes a name, 4095 a path). Before, the first gave the library's
// English text, and a path that fitted only without the recording's own names failed once the
// recording was over.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/error.h"
#include "core/recorder.h"
#include "tests/support/recording.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string CANNOT_WRITE = "Qovluğa yazmaq olmur — başqa qovluq seçin.";
const std::string UNFIT_NAME = "Bu qovluğun adı ilə video hazırlamaq olmur — başqa qovluq seçin.";

// A folder in `root` that nobody can write in: a read-only file system mounted on it when this
// runs as root (whom permission bits do not stop), its permission bits otherwise. Empty when
// neither can be had.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& root) : path_(root / "salt oxunan") {
    fs::create_directory(path_);
    if (geteuid() != 0) {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
      usable_ = true;
    } else {
      mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
      usable_ = mounted_;
    }
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool usable() const { return usable_; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool mounted_ = false;
  bool usable_ = false;
};

// `root` followed by folders of 200 bytes each until the path is `bytes` long.
std::string path_of_length(const fs::path& root, std::size_t bytes) {
  std::string path = root.string();
  while (path.size() + 201 <= bytes) path += "/" + std::string(200, 'q');
  path += "/" + std::string(bytes - path.size() - 1, 'z');
  return path;
}

struct FolderCase {
  const char* name;
  // The output folder inside a fresh temp folder; empty when the case cannot be set up here.
  std::function<std::string(const fs::path& root)> out_dir;
  std::string text;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
  *out << c.name;
}

// Kept for the length of a test by the case that made it.
std::unique_ptr<ReadOnlyFolder> read_only;

class UnusableOutputFolder : public ::testing::TestWithParam<FolderCase> {
 protected:
  void TearDown() override { read_only.reset(); }
  ravik_test::TempFolder temp_;
};

TEST_P(UnusableOutputFolder, IsRefusedAtTheStartInTheUsersWords) {
  const std::string out_dir = GetParam().out_dir(temp_.path());
  if (out_dir.empty()) GTEST_SKIP() << "no read-only folder can be made here";
  // The refusal comes before any ffmpeg would be started.
  ravik_test::expect_start_refused(out_dir, "/no/such/ffmpeg", GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Linux, UnusableOutputFolder,
    ::testing::Values(
        FolderCase{"FileInTheWay",
                   [](const fs::path& root) {
                     ravik_test::write_file(root / "videolar", "a file, not a folder");
                     return (root / "videolar" / "Tarvelo").string();
                   },
                   CANNOT_WRITE + " (kod: Errno " + std::to_string(ENOTDIR) + ")"},
        FolderCase{
            "ReadOnlyFolder",
            [](const fs::path& root) {
              read_only = std::make_unique<ReadOnlyFolder>(root);
              return read_only->usable() ? (read_only->path() / "Tarvelo").string() : "";
            },
            // A read-only file system for root, permission bits for anyone else.
            CANNOT_WRITE + " (kod: Errno " + std::to_string(geteuid() == 0 ? EROFS : EACCES) + ")"},
        FolderCase{"NameOver255Bytes",
                   [](const fs::path& root) { return (root / std::string(256, 'n')).string(); },
                   UNFIT_NAME},
        // Over 255 bytes in Azerbaijani letters of two bytes each, 128 of them.
        FolderCase{"NameOver255BytesInTwoByteLetters",
                   [](const fs::path& root) {
                     std::string name;
                     for (int i = 0; i < 128; ++i) name += "ş";
                     return (root / name).string();
                   },
                   UNFIT_NAME},
        FolderCase{"PathOver4095Bytes",
                   [](const fs::path& root) { return path_of_length(root, 4200); }, UNFIT_NAME},
        // The folder and its temporary folder fit; the longest name a video there can get
        // (counter and small copy) does not.
        FolderCase{"PathFitsButNotEveryNameOfTheRecording",
                   [](const fs::path& root) { return path_of_length(root, 4060); }, UNFIT_NAME}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

}  // namespace
