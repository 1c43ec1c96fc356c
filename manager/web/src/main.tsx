import { render } from 'preact';
import { ManagerApp } from './app';
import './styles.css';

render(<ManagerApp />, document.getElementById('app')!);
