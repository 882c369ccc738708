/*
 * Runs one show from start-up to shut-down. Start-up loads the data file, sets the video mode and
 * palette, and starts the music and the clock; the loop then draws the scene of the current tick
 * until the show ends or Escape is seen. Ticks advance in the timer interrupt, not in the loop, so
 * a slow frame skips ticks instead of slowing the show. The parts that draw and the clock work on
 * one shared ShowState.
 */
#include "show/show.h"

#include "pictures/data_file.h"
#include "platform/machine.h"
#include "show/scene_table.h"

namespace show {

namespace {
constexpr uint8_t BiosMode320x200 = 0x13;
constexpr uint8_t BiosModeText = 0x03;
} // namespace

Show::Show(platform::Machine& m)
    : machine(m), display(m), pictures(state, display, decoder), objects(state),
      ribbon(state, display), sceneClock(m, state), music(m)
{
}

int Show::run()
{
    startUp();
    showLoop();
    shutDown();
    return machine.exitCode();
}

// Each failure throws StartupError with the file's host path in front. Start-up calls this before
// it changes the video mode. Once opened, the handle is closed before a failure is thrown.
void Show::loadDataImage()
{
    auto& dos = machine.dos;
    const std::string name = "data file \"" + dos.hostPath(DataFileName) + "\": ";
    const auto handle = dos.openFile(DataFileName);
    if (!handle)
        throw StartupError(name + dos.errorText());
    const auto size = dos.getFileSize(*handle);
    if (!size) {
        dos.closeFile(*handle);
        throw StartupError(name + "cannot tell its size");
    }
    state.DataImage.assign(*size, 0);
    const auto got = dos.readFile(*handle, state.DataImage);
    dos.closeFile(*handle);
    if (!got)
        throw StartupError(name + "cannot be read: " + dos.errorText());
    if (*got != *size)
        throw StartupError(name + "could not be read whole");
    if (auto problem = pictures::checkDataSize(state.DataImage.size()))
        throw StartupError(name + *problem);
}

void Show::startUp()
{
    machine.cpu.enableInterrupts();
    // "no" stands for a card that was found and "ie" for none; with "ie" the music is never
    // started and the show runs without it.
    soundFlag = "no";
    if (!music.glue.detectSoundCard())
        soundFlag = "ie";
    pictures.buildShadeTable();
    ribbon.buildRibbon();
    loadDataImage();
    machine.biosSetVideoMode(BiosMode320x200);
    display.setDisplayMode();
    // Decoded into WorkBuffer because the next call takes the palette from there.
    decoder.decodeFrame(state.DataImage, pictures::ResourceTable[1], state.WorkBuffer);
    display.setPicturePalette(state.WorkBuffer);
    if (soundFlag != "ie") {
        music.glue.cardTimerCount = 253;
        music.glue.startMusic();
    }
    // The clock starts last, so the time spent loading and decoding uses up none of the show's
    // ticks.
    display.waitForRetrace();
    sceneClock.startSceneClock();
}

void Show::drawScene(uint32_t sceneNumber)
{
    const Scene& scene = SceneTable[sceneNumber < SceneTable.size() ? sceneNumber : kSceneAfterEnd];
    switch (scene.kind) {
    case SceneKind::HalfResAnimation:
        pictures.drawHalfResAnimation(scene.resource, scene.withPalette);
        break;
    case SceneKind::SmoothedAnimation:
        pictures.drawSmoothedAnimation(scene.resource);
        break;
    case SceneKind::Overlay:
        pictures.drawOverlayScene();
        break;
    case SceneKind::PictureText:
        pictures.drawPictureTextScene(scene.page);
        break;
    case SceneKind::ImageText:
        pictures.drawImageTextScene(scene.palette, scene.colour, scene.resource, scene.page);
        break;
    case SceneKind::TextOnBlack:
        pictures.drawTextOnBlack(scene.colour, scene.page);
        break;
    case SceneKind::StillImage:
        pictures.drawStillImage(scene.resource);
        break;
    // The palette comes from what WorkBuffer holds at this moment. The frame is cleared and the
    // distance set before the object is drawn, on each pass of the loop.
    case SceneKind::Object:
        display.setPicturePalette(state.WorkBuffer);
        display::clearFrame(state);
        state.view.viewDistance.set(scene.distance);
        objects.loadObject(scene.object);
        objects.drawObject(scene.object);
        break;
    case SceneKind::Ribbon:
        ribbon.drawRibbon(scene.stepZ, scene.stepX, scene.stepY);
        break;
    case SceneKind::Clear:
        display::clearFrame(state);
        break;
    case SceneKind::ClearBoth:
        display::clearWorkAndFrame(state);
        break;
    case SceneKind::Nothing:
        break;
    }
}

bool Show::showLoop()
{
    for (;;) {
        // Read once, so the scene drawn and the tick reported belong together even if the timer
        // fires while drawing. The frame number and angles reported below are read after drawing
        // and may be newer.
        const uint32_t tick = state.clock.showTick.get();
        const uint32_t scene = sceneOfTick(tick);
        drawScene(scene);
        if (onFrameDrawn)
            onFrameDrawn({.frame = framesDrawn,
                          .showTick = tick,
                          .scene = scene,
                          .animFrame = state.clock.animFrame.get(),
                          .angleX = state.view.angleX.get(),
                          .angleY = state.view.angleY.get(),
                          .angleZ = state.view.angleZ.get()});
        ++framesDrawn;
        display.presentFrame(state.FrameBuffer);
        display.waitForRetrace();
        // Reads the tick afresh, so kLastShowTick itself is still shown. This test comes before
        // the Escape test, so a show that has run out returns false even with Escape down.
        if (state.clock.showTick.get() > kLastShowTick)
            return false;
        if (machine.inb(platform::Keyboard::DataPort) == platform::Keyboard::EscapeScanCode)
            return true;
    }
}

// The timer goes back to its standard rate before the program exits; its handler stays installed
// and keeps counting ticks.
void Show::shutDown()
{
    music.glue.stopMusic();
    sceneClock.restoreTimerRate();
    machine.biosSetVideoMode(BiosModeText);
    machine.exitToDos(0);
}

} // namespace show
