// The scene-file reader: the input is a scene file's text, read into a node tree on the test
// host (null renderer) with the staged content on the search path for the files it nests,
// then let go of before the next input.

#include "FuzzSupport.h"

#include "base/Ref.h"
#include "platform/FileUtils.h"
#include "scenefile/SceneReader.h"
#include "testing/TestHost.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    static eng::TestHost s_host;
    eng::FileUtils::getInstance()->setSearchPaths({fuzzsupport::stagedResources()});

    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::SceneReader* reader = eng::SceneReader::create();
    reader->readNodeGraphFromString(text, "fuzz.ccbi");
    eng::ReleasePool::getInstance()->drain();
    return 0;
}
