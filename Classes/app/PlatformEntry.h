#pragma once

#include "app/AppDelegate.h"

/// Entry points the platform side calls.

/// The virtual machine's load hook: registers nothing on the desktop and returns the JNI
/// version 1.4 (0x00010004).
extern "C" int JNI_OnLoad(void* vm, void* reserved);

/// The drawing surface is ready (width and height in pixels). The first call sets the
/// frame size, makes the application object and launches it; later calls mean the graphics
/// context was recreated: shaders and textures are reloaded and "event_come_to_foreground"
/// is posted. `options` apply to the first call.
void nativeRendererInit(int width, int height, const LaunchOptions& options = LaunchOptions());

/// Destroys the application object (closing its services); the host calls it on quit.
void nativeShutdown();
