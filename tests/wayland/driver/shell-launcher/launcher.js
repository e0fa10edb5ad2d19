// The body of a GNOME Shell extension that launches programs from their desktop files as the
// shell's own overview and search do (Shell.App.launch, which starts a start-up sequence and
// hands its id to the program), and prints on the shell's standard output how each sequence
// ends: "complete ID" once the program's window said it is up, "timeout ID" when the shell gave
// up waiting. The test calls Launch(desktop file id) on the session bus. The driver wraps it
// in the extension format of the shell it runs: a module that imports Gio, Shell and the shell's
// Main and makes a Launcher(Gio, Shell, Main) to enable. Once the shell is up it leaves the
// overview the shell starts in, as a user does on coming to the desktop, and says "desktop".
const kInterface = `<node><interface name="org.midline.Launcher">
  <method name="Launch"><arg type="s" direction="in"/></method>
</interface></node>`;

function say(line) {
  print(`midline-launcher: ${line}`);
}

var Launcher = class {
  constructor(Gio, Shell, Main) {
    this._gio = Gio;
    this._shell = Shell;
    this._main = Main;
  }

  _leaveOverview() {
    const overview = this._main.overview;
    if (!overview.visible) {
      say('desktop');
      return;
    }
    const hidden = overview.connect('hidden', () => {
      overview.disconnect(hidden);
      say('desktop');
    });
    overview.hide();
  }

  enable() {
    const layout = this._main.layoutManager;
    if (layout._startingUp)
      this._startup = layout.connect('startup-complete', () => this._leaveOverview());
    else
      this._leaveOverview();
    const seen = new Set();
    this._tracker = this._shell.WindowTracker.get_default();
    this._changed = this._tracker.connect('startup-sequence-changed', (tracker, sequence) => {
      const id = sequence.get_id();
      if (seen.has(id)) return;
      seen.add(id);
      say(`sequence ${id}`);
      // The shell's timeout marks the sequence complete too, after saying so.
      let timedOut = false;
      sequence.connect('timeout', () => {
        timedOut = true;
        say(`timeout ${id}`);
      });
      sequence.connect('complete', () => {
        if (!timedOut) say(`complete ${id}`);
      });
    });
    this._windows = global.display.connect('window-created', (display, window) => {
      const tell = () => say(`window ${window.get_title()}`);
      if (window.get_title()) tell();
      else window.connect('notify::title', tell);
    });
    const apps = this._shell.AppSystem.get_default();
    this._object = this._gio.DBusExportedObject.wrapJSObject(kInterface, {
      Launch(desktopId) {
        const app = apps.lookup_app(desktopId);
        if (!app) {
          say(`no application ${desktopId}`);
          return;
        }
        // The time of the click that launches it, as the overview passes it: the shell gives a
        // sequence 15 seconds from then (none at all from a time of 0).
        app.launch(global.display.get_current_time_roundtrip(), -1, 0);  // AppLaunchGpu.APP_PREF
        say(`launched ${desktopId}`);
      },
    });
    this._object.export(this._gio.DBus.session, '/org/midline/Launcher');
    this._name = this._gio.bus_own_name_on_connection(
        this._gio.DBus.session, 'org.midline.Launcher', 0, () => say('ready'), null);
  }

  disable() {
    if (this._startup) this._main.layoutManager.disconnect(this._startup);
    this._gio.bus_unown_name(this._name);
    this._object.unexport();
    global.display.disconnect(this._windows);
    this._tracker.disconnect(this._changed);
  }
};
