#!/usr/bin/python3
# A stand-in for the desktop's file manager: owns org.freedesktop.FileManager1 on the session
# bus, answers ShowItems and appends each call, as one JSON line {"uris": [...],
# "startup_id": "..."}, to the file named by its first argument. Touches the file named by its
# second argument once the name is owned.
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    @dbus.service.method(INTERFACE, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        with open(sys.argv[1], "a", encoding="utf-8") as log:
            log.write(json.dumps({"uris": [str(u) for u in uris],
                                  "startup_id": str(startup_id)}) + "\n")


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
manager = FileManager(bus, "/org/freedesktop/FileManager1")
open(sys.argv[2], "w").close()
GLib.MainLoop().run()
