/*
 * Drives SceneManager's static name-to-factory registry and its scene lifecycle through
 * NamedScene, which writes every construction, destruction and lifecycle call, tagged with its
 * name, into one process-wide CallLog that the recording renderer also writes to. Tests register
 * factories, call LoadScene, Update, Draw and Shutdown, and compare the log with the expected
 * order. A loaded scene is constructed at LoadScene, but only the next Update shuts down and
 * destroys the outgoing scene and then initialises and updates the new one. The static StartScene
 * registrar queues a pending registration, which the first Initialize applies and constructs.
 */
#include "scene_manager.h"

#include "recording_doubles.h"
#include "scene.h"

#include <gtest/gtest.h>

#include <algorithm>

// Registrations are process-wide and pending ones are applied once per process; CTest runs
// every test in a process of its own.

namespace lorvane {
namespace {

using test::CallLog;

// A function-local static is built on first use whatever the order of static initialisation. One
// log then gathers entries from the renderer and every scene.
CallLog& Log() {
    static CallLog log;
    return log;
}

// Logs its whole life, tagged with its name, into the process-wide log.
class NamedScene : public Scene {
public:
    // The name tag tells apart the entries of two scenes that both appear during one switch.
    NamedScene(SceneManager& manager, std::string name) : Scene(manager), mName(std::move(name)) {
        Log().push_back(mName + " constructed");
    }
    ~NamedScene() override { Log().push_back(mName + " destroyed"); }
    void Initialize() override { Log().push_back(mName + " Initialize"); }
    void Update(float) override { Log().push_back(mName + " Update"); }
    void Draw() override { Log().push_back(mName + " Draw"); }
    void Shutdown() override { Log().push_back(mName + " Shutdown"); }

private:
    std::string mName;
};

// Captures the name by value, so the factory does not depend on the caller's string. Each call
// makes a new NamedScene bound to the manager passed in.
SceneManager::Factory NamedFactory(const std::string& name) {
    return [name](SceneManager& manager) { return std::make_unique<NamedScene>(manager, name); };
}

class StartScene : public NamedScene {
public:
    explicit StartScene(SceneManager& manager) : NamedScene(manager, "Start") {}
};
// Goes into the pending list at static initialisation, and the true argument makes it the scene
// Initialize constructs.
static SceneRegistrar<StartScene> sStartScene("SceneManagerTest.Start", true);

struct SceneManagerTest : ::testing::Test {
    // Declared before manager, so it is built before and destroyed after the manager that holds
    // its pointer.
    test::RecordingRenderer renderer{Log()};
    SceneManager manager{&renderer, nullptr};

    // gtest runs SetUp after the fixture's members are built, so entries from their construction
    // are cleared away.
    void SetUp() override { Log().clear(); }
};

// A second registration under a taken name returns false and keeps the first factory. An unknown
// name yields nullptr from CreateScene.
TEST(SceneRegistryTest, FirstRegistrationWins) {
    EXPECT_TRUE(SceneManager::RegisterScene("SceneRegistryTest.A", NamedFactory("first")));
    EXPECT_FALSE(SceneManager::RegisterScene("SceneRegistryTest.A", NamedFactory("second")));

    test::RecordingRenderer renderer(Log());
    SceneManager manager(&renderer, nullptr);
    Log().clear();
    auto scene = SceneManager::CreateScene("SceneRegistryTest.A", manager);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(Log(), CallLog{"first constructed"});
    EXPECT_EQ(&scene->GetSceneManager(), &manager);
    EXPECT_EQ(SceneManager::CreateScene("SceneRegistryTest.Unknown", manager), nullptr);
}

// "Pending.Dup" keeps the direct factory and "Pending.New" takes the first pending one. Initialize
// removes every "Pending." entry from the list. CreateScene's results are discarded at once, so
// each construction is followed by its destruction.
TEST_F(SceneManagerTest, PendingRegistrationsApplyOnceAndNeverOverrideDirectOnes) {
    SceneManager::RegisterScene("Pending.Dup", NamedFactory("direct"));
    auto& pending = SceneManager::GetPendingRegistrations();
    pending.emplace_back("Pending.Dup", NamedFactory("pending dup"));
    pending.emplace_back("Pending.New", NamedFactory("pending new"));
    pending.emplace_back("Pending.New", NamedFactory("pending new again"));

    manager.Initialize();
    // The static start-scene registrar was pending too.
    EXPECT_TRUE(std::none_of(pending.begin(), pending.end(), [](const auto& p) {
        return p.first.rfind("Pending.", 0) == 0;
    }));
    Log().clear();
    SceneManager::CreateScene("Pending.Dup", manager);
    SceneManager::CreateScene("Pending.New", manager);
    EXPECT_EQ(Log(), (CallLog{"direct constructed", "direct destroyed", "pending new constructed",
                              "pending new destroyed"}));

    // Pending pairs added after the first Initialize are never applied.
    pending.emplace_back("Pending.Late", NamedFactory("late"));
    // A later Initialize, even on another manager, applies nothing new, so "Pending.Late" stays
    // unregistered.
    SceneManager second(&renderer, nullptr);
    second.Initialize();
    EXPECT_EQ(SceneManager::CreateScene("Pending.Late", second), nullptr);
}

TEST_F(SceneManagerTest, StartSceneIsConstructedAtInitializeAndActivatedByUpdate) {
    manager.Initialize();
    EXPECT_EQ(Log(), CallLog{"Start constructed"});
    // This Draw logs nothing because the start scene is waiting until the next Update.
    manager.Draw(); // nothing is current yet
    manager.Update(0.5f);
    manager.Draw();
    EXPECT_EQ(Log(), (CallLog{"Start constructed", "Start Initialize", "Start Update", "Start Draw"}));
}

TEST_F(SceneManagerTest, SwitchHappensAtTheStartOfTheNextUpdate) {
    SceneManager::RegisterScene("Switch.A", NamedFactory("A"));
    SceneManager::RegisterScene("Switch.B", NamedFactory("B"));
    manager.LoadScene("Switch.A");
    manager.Update(0.0f);
    Log().clear();

    // B is constructed as soon as it is loaded, yet A still draws this frame. The swap happens at
    // the start of the following Update.
    manager.Update(0.0f);
    manager.LoadScene("Switch.B"); // as if asked from inside A's update
    manager.Draw();
    manager.Update(0.0f);
    manager.Draw();
    // No wait for the device: what the outgoing scene releases outlives its frames in flight.
    const CallLog expected{"A Update",   "B constructed", "A Draw",   "A Shutdown",
                           "A destroyed", "B Initialize", "B Update", "B Draw"};
    EXPECT_EQ(Log(), expected);
}

// Reloading the current name is not skipped: a new A is constructed and swapped in like any other
// scene.
TEST_F(SceneManagerTest, LoadingTheActiveSceneNameMakesAFreshInstance) {
    SceneManager::RegisterScene("Reload.A", NamedFactory("A"));
    manager.LoadScene("Reload.A");
    manager.Update(0.0f);
    Log().clear();
    manager.LoadScene("Reload.A");
    manager.Update(0.0f);
    EXPECT_EQ(Log(), (CallLog{"A constructed", "A Shutdown", "A destroyed", "A Initialize",
                              "A Update"}));
}

// An unregistered name destroys the waiting B without initialising it, and A stays current.
TEST_F(SceneManagerTest, UnregisteredNameCancelsTheWaitingScene) {
    SceneManager::RegisterScene("Cancel.A", NamedFactory("A"));
    SceneManager::RegisterScene("Cancel.B", NamedFactory("B"));
    manager.LoadScene("Cancel.A");
    manager.Update(0.0f);
    Log().clear();

    manager.LoadScene("Cancel.B");
    manager.LoadScene("Cancel.Nobody");
    manager.Update(0.0f);
    EXPECT_EQ(Log(), (CallLog{"B constructed", "B destroyed", "A Update"}));
}

// Only the current scene gets Shutdown. A is not destroyed here, and the waiting B is neither shut
// down nor destroyed.
TEST_F(SceneManagerTest, ShutdownShutsTheCurrentSceneDownButKeepsIt) {
    SceneManager::RegisterScene("Down.A", NamedFactory("A"));
    SceneManager::RegisterScene("Down.B", NamedFactory("B"));
    manager.LoadScene("Down.A");
    manager.Update(0.0f);
    manager.LoadScene("Down.B"); // waiting: neither initialised nor shut down
    Log().clear();
    manager.Shutdown();
    EXPECT_EQ(Log(), CallLog{"A Shutdown"});
}

} // namespace
} // namespace lorvane
