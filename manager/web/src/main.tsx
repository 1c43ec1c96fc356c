import { render } from 'preact';
import { ManagerApp } from './app';
import { invoke } from './bridge';
import './styles.css';

// The test build's hook: the benchmark times commands through the page's
// own bridge. The shipped bundle has none (QZ_TEST_HOOKS is false there).
if (QZ_TEST_HOOKS) (globalThis as { __qzTest?: unknown }).__qzTest = { invoke };

render(<ManagerApp />, document.getElementById('app')!);
